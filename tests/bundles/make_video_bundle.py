"""Writes a video test bundle: the scripts of SOURCE, the harness, and movies
made here with gst-launch-1.0 (a solid colour, 2 s, 320 x 160): "green.webm"
(VP8) and "blue.mp4" (H.264 from x264enc with AAC from avenc_aac), plus
"media.json" with each movie's duration as gst-discoverer-1.0 reports it.

usage: make_video_bundle.py SOURCE OUT
"""
import json
import os
import re
import shutil
import subprocess
import sys

source, out = sys.argv[1], sys.argv[2]
shutil.copytree(source, out, symlinks=False)

caps = 'video/x-raw,format=I420,width=320,height=160,framerate=30/1'
movies = {
    'green.webm': 'videotestsrc pattern=solid-color foreground-color=0xff00c000 num-buffers=60 ! %s '
                  '! vp8enc ! webmmux ! filesink location={out}' % caps,
    'blue.mp4': 'videotestsrc pattern=solid-color foreground-color=0xff0000c0 num-buffers=60 ! %s '
                '! x264enc ! mp4mux name=m ! filesink location={out} '
                'audiotestsrc num-buffers=93 samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! audioconvert '
                '! avenc_aac ! aacparse ! m.' % caps,
}
durations = {}
for name, pipeline in movies.items():
    path = os.path.join(out, name)
    subprocess.run(['gst-launch-1.0', '-q'] + pipeline.format(out=path).split(), check=True)
    report = subprocess.run(['gst-discoverer-1.0', path], check=True, capture_output=True, text=True).stdout
    h, m, s = re.search(r'Duration: (\d+):(\d+):([\d.]+)', report).groups()
    durations[name] = int(h) * 3600 + int(m) * 60 + float(s)
with open(os.path.join(out, 'media.json'), 'w') as f:
    json.dump(durations, f)
