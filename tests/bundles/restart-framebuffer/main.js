// The first generation binds a framebuffer of its own, draws into it and
// restarts; the second one clears "the screen" without binding anything,
// then binds null (the screen) and clears again. The runner checks that the
// screenshot shows the second generation's blue. The generations tell
// themselves apart by a file in the writable directory.
var GL = {
    TEXTURE_2D: 0x0DE1, RGBA: 0x1908, UNSIGNED_BYTE: 0x1401, FRAMEBUFFER: 0x8D40,
    COLOR_ATTACHMENT0: 0x8CE0, FRAMEBUFFER_COMPLETE: 0x8CD5, FRAMEBUFFER_BINDING: 0x8CA6,
    COLOR_BUFFER_BIT: 0x4000, NO_ERROR: 0
};
var files = jsb.FileUtils.getInstance();
var marker = files.getWritablePath() + 'first-generation-ran';
var second = files.isFileExist(marker);
var ticks = 0;

if (!second) {
    files.writeStringToFile('yes', marker);
    var texture = __gl.createTexture();
    __gl.bindTexture(GL.TEXTURE_2D, texture);
    __gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 16, 16, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 4); // last: the unpack alignment
    var framebuffer = __gl.createFramebuffer();
    __gl.bindFramebuffer(GL.FRAMEBUFFER, framebuffer);
    __gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, texture, 0);
    if (__gl.checkFramebufferStatus(GL.FRAMEBUFFER) !== GL.FRAMEBUFFER_COMPLETE) log('FAIL: own framebuffer incomplete');
}

function gameTick() {
    ticks++;
    if (!second) {
        __gl.clearColor(1, 0, 0, 1); // into the generation's own framebuffer
        __gl.clear(GL.COLOR_BUFFER_BIT);
        if (ticks === 3) {
            log('first generation: restarting with its own framebuffer bound');
            __restartVM();
        }
        return;
    }
    __gl.clearColor(0, 0, 1, 1);
    __gl.clear(GL.COLOR_BUFFER_BIT);
    if (ticks === 1) {
        test.equal(__gl.getParameter(GL.FRAMEBUFFER_BINDING), null, 'the second generation starts on the screen');
    }
    if (ticks === 2) {
        __gl.bindFramebuffer(GL.FRAMEBUFFER, null);
        __gl.clear(GL.COLOR_BUFFER_BIT);
        test.equal(__gl.getError(), GL.NO_ERROR, 'no GL error');
        files.removeFile(marker);
        test.finish();
    }
}
