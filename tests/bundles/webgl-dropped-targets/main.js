// A render target made, drawn into and dropped each frame, as scene changes
// and off-screen effects do: a 512 x 512 colour texture and a depth
// renderbuffer on a framebuffer, the texture leading back to it. The script
// allocates next to nothing itself, so only what each target holds in GL
// storage (2 MiB) can tell the collector to come. Without a forced
// collection, no more than MOST_LIVE targets' textures live at once, and the
// resident size at the end is within MOST_GROWTH_MIB of the one at 10 %:
// about 7 live and no growth on an idle machine; with 16 runs at once on 8
// cores the collector's threads finish late, up to 33 live and 41 MiB. When
// nothing counts the storage, all 400 live and it grows by 540 MiB. Runs
// with the test hooks.
var gl = __gl;
var TEXTURE_2D = 0x0DE1, FRAMEBUFFER = 0x8D40, RENDERBUFFER = 0x8D41, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401;
var COLOR_ATTACHMENT0 = 0x8CE0, DEPTH_ATTACHMENT = 0x8D00, DEPTH_COMPONENT16 = 0x81A5;
var COLOR_BUFFER_BIT = 0x4000, DEPTH_BUFFER_BIT = 0x0100;
var FRAMES = 400, TENTH = FRAMES / 10, SIDE = 512, MOST_LIVE = 64, MOST_GROWTH_MIB = 64;

var frame = 0, mostTextures = 0, mostRenderbuffers = 0, earlyRss = 0;
function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    var t = gl.createTexture();
    gl.bindTexture(TEXTURE_2D, t);
    gl.texImage2D(TEXTURE_2D, 0, RGBA, SIDE, SIDE, 0, RGBA, UNSIGNED_BYTE, null, 0);
    gl.bindTexture(TEXTURE_2D, null);
    var depth = gl.createRenderbuffer();
    gl.bindRenderbuffer(RENDERBUFFER, depth);
    gl.renderbufferStorage(RENDERBUFFER, DEPTH_COMPONENT16, SIDE, SIDE);
    gl.bindRenderbuffer(RENDERBUFFER, null);
    var fb = gl.createFramebuffer();
    gl.bindFramebuffer(FRAMEBUFFER, fb);
    gl.framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
    gl.framebufferRenderbuffer(FRAMEBUFFER, DEPTH_ATTACHMENT, RENDERBUFFER, depth);
    gl.viewport(0, 0, SIDE, SIDE);
    gl.clearColor(frame / FRAMES, 0.5, 0.25, 1);
    gl.clear(COLOR_BUFFER_BIT | DEPTH_BUFFER_BIT);
    gl.bindFramebuffer(FRAMEBUFFER, null);
    t.renderTarget = {framebuffer: fb, texture: t, depth: depth};
    frame++;
    mostTextures = Math.max(mostTextures, __testWebGLRecords('WebGLTexture'));
    mostRenderbuffers = Math.max(mostRenderbuffers, __testWebGLRecords('WebGLRenderbuffer'));
    if (frame === TENTH) earlyRss = __testResidentKiB();
    if (frame < FRAMES) return;
    var rss = __testResidentKiB();
    log('resident ' + (earlyRss / 1024).toFixed(1) + ' MiB at 10 %, ' + (rss / 1024).toFixed(1) +
        ' MiB at the end; most textures ' + mostTextures + ', most renderbuffers ' + mostRenderbuffers);
    test.equal(gl.getError(), 0, 'render targets made and drawn into without a GL error');
    test.check(mostTextures <= MOST_LIVE && mostRenderbuffers <= MOST_LIVE,
               mostTextures + ' textures and ' + mostRenderbuffers + ' renderbuffers lived at once, at most ' + MOST_LIVE);
    test.check(Math.abs(rss - earlyRss) <= MOST_GROWTH_MIB * 1024, 'the resident size moved by ' +
               ((rss - earlyRss) / 1024).toFixed(1) + ' MiB after 10 %, at most ' + MOST_GROWTH_MIB);
    test.finish();
    close();
}
