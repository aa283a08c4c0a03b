"""Writes the seed corpus of the audio-decoding fuzzer (corpus-audio/): short
sounds in every container and encoding that libsndfile reads here (WAV as
16-bit, float and IMA ADPCM, AIFF, FLAC, Ogg Vorbis and Opus, MP3), written by
libsndfile itself through ctypes, plus truncated forms and a WAV whose header
claims more data than it holds.

usage: make_audio_seeds.py OUT_DIR
"""
import ctypes, math, os, struct, sys

out = sys.argv[1]
sndfile = ctypes.CDLL('libsndfile.so.1')

class Info(ctypes.Structure):
    _fields_ = [('frames', ctypes.c_int64), ('samplerate', ctypes.c_int), ('channels', ctypes.c_int),
                ('format', ctypes.c_int), ('sections', ctypes.c_int), ('seekable', ctypes.c_int)]

sndfile.sf_open.restype = ctypes.c_void_p
sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(Info)]
sndfile.sf_writef_short.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_short), ctypes.c_int64]
sndfile.sf_close.argtypes = [ctypes.c_void_p]
SFM_WRITE = 0x20
WAV, AIFF, FLAC, OGG, MPEG = 0x010000, 0x020000, 0x170000, 0x200000, 0x230000
PCM_16, FLOAT, IMA_ADPCM, VORBIS, OPUS, MP3 = 0x0002, 0x0006, 0x0012, 0x0060, 0x0064, 0x0082

def write(name, fmt, rate, channels, frames):
    path = os.path.join(out, name)
    info = Info(0, rate, channels, fmt, 0, 0)
    handle = sndfile.sf_open(path.encode(), SFM_WRITE, ctypes.byref(info))
    if not handle:
        sys.exit('libsndfile cannot write ' + name)
    samples = (ctypes.c_short * (frames * channels))()
    for i in range(frames):
        v = int(12000 * math.sin(2 * math.pi * 440 * i / rate))
        for c in range(channels):
            samples[i * channels + c] = v
    sndfile.sf_writef_short(handle, samples, frames)
    sndfile.sf_close(handle)
    return path

def truncate(path, name, keep):
    data = open(path, 'rb').read()
    open(os.path.join(out, name), 'wb').write(data[:int(len(data) * keep)])

write('mono16.wav', WAV | PCM_16, 8000, 1, 400)
write('stereo-float.wav', WAV | FLOAT, 22050, 2, 300)
write('adpcm.wav', WAV | IMA_ADPCM, 8000, 1, 1100)
write('three-channels.wav', WAV | PCM_16, 8000, 3, 50)
write('empty.wav', WAV | PCM_16, 8000, 1, 0)
write('mono16.aiff', AIFF | PCM_16, 8000, 1, 300)
flac = write('stereo.flac', FLAC | PCM_16, 8000, 2, 2000)
vorbis = write('mono.ogg', OGG | VORBIS, 8000, 1, 4000)
write('mono.opus', OGG | OPUS, 48000, 1, 2000)
mp3 = write('mono.mp3', MPEG | MP3, 8000, 1, 2000)
truncate(vorbis, 'truncated.ogg', 0.6)
truncate(flac, 'truncated.flac', 0.5)
truncate(mp3, 'truncated.mp3', 0.5)
# A data chunk claiming far more than the file holds.
data = bytearray(open(os.path.join(out, 'mono16.wav'), 'rb').read())
at = data.find(b'data')
data[at + 4:at + 8] = struct.pack('<I', 0x7ffffff0)
open(os.path.join(out, 'claims-more.wav'), 'wb').write(bytes(data))
