// writeWav: writes a 16-bit WAV of a 440 Hz sine (mono unless `channels` says
// otherwise) into the writable folder and answers its full path.
function writeWav(name, seconds, rate, channels) {
    channels = channels || 1;
    var files = jsb.FileUtils.getInstance();
    var frames = Math.floor(seconds * rate);
    var frameBytes = 2 * channels;
    var bytes = new Uint8Array(44 + frames * frameBytes);
    var view = new DataView(bytes.buffer);
    function text(at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); }
    text(0, 'RIFF'); view.setUint32(4, 36 + frames * frameBytes, true); text(8, 'WAVE');
    text(12, 'fmt '); view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, channels, true);
    view.setUint32(24, rate, true); view.setUint32(28, rate * frameBytes, true); view.setUint16(32, frameBytes, true);
    view.setUint16(34, 16, true);
    text(36, 'data'); view.setUint32(40, frames * frameBytes, true);
    for (var i = 0; i < frames; i++) {
        var v = Math.round(12000 * Math.sin(2 * Math.PI * 440 * i / rate));
        for (var c = 0; c < channels; c++) view.setInt16(44 + frameBytes * i + 2 * c, v, true);
    }
    var path = files.getWritablePath() + name;
    files.writeDataToFile(bytes, path);
    return path;
}
