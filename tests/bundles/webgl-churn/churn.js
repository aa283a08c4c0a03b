// WebGL objects made and dropped all the time, as text atlases, per-frame
// buffers and render targets are: each frame, 2000 times, a texture with an
// expando bound on unit i & 7 and unbound, and a buffer with an expando
// bound, filled with 64 bytes, pointed at by attribute 0 and unbound; then
// both deleted (CHURN_DELETES) or simply dropped. 1000 frames, 2,000,000
// objects of each kind. What lives stays bounded: no more texture or buffer
// records, nor entries of the native-pointer map, than 10 frames make (3
// seen: the collector counts what each object holds natively, so it collects
// by that and not by the small script objects alone), so dropped objects are
// collected and their GL names released within a bounded number of frames;
// and the resident size at the end is within 20 MiB of the most it reached
// in the second tenth (a single reading at 10 % could come before the heap
// settled: what lives is the bound, the resident size only levels off).
// Runs with the test hooks; the bundle's main.js sets CHURN_DELETES and
// requires this file.
var gl = __gl;
var TEXTURE_2D = 0x0DE1, TEXTURE0 = 0x84C0, ARRAY_BUFFER = 0x8892, STATIC_DRAW = 0x88E4, FLOAT = 0x1406;
var FRAMES = 1000, PER_FRAME = 2000, TENTH = FRAMES / 10, MOST_FRAMES_LIVE = 10, MOST_GROWTH_MIB = 20;
var bytes = new Float32Array(16);
var halfRss = 0, settledRss = 0;
var early = {rss: 0, tied: 0, textures: 0, buffers: 0};
var late = {tied: 0, textures: 0, buffers: 0};
var mostRecords = 0; // of either kind, over the whole run

function churn() {
    for (var i = 0; i < PER_FRAME; i++) {
        var t = gl.createTexture();
        t.expando1 = i;
        gl.activeTexture(TEXTURE0 + (i & 7));
        gl.bindTexture(TEXTURE_2D, t);
        gl.bindTexture(TEXTURE_2D, null);
        var b = gl.createBuffer();
        b.expando1 = i;
        gl.bindBuffer(ARRAY_BUFFER, b);
        gl.bufferData(ARRAY_BUFFER, bytes, STATIC_DRAW);
        gl.vertexAttribPointer(0, 4, FLOAT, false, 16, 0);
        gl.bindBuffer(ARRAY_BUFFER, null);
        if (CHURN_DELETES) {
            gl.deleteTexture(t);
            gl.deleteBuffer(b);
        }
    }
    gl.activeTexture(TEXTURE0);
}

// The most of each count seen in a span of frames.
function note(into) {
    into.tied = Math.max(into.tied, __testTiedObjects());
    into.textures = Math.max(into.textures, __testWebGLRecords('WebGLTexture'));
    into.buffers = Math.max(into.buffers, __testWebGLRecords('WebGLBuffer'));
}

var frame = 0;
function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    churn();
    frame++;
    mostRecords = Math.max(mostRecords, __testWebGLRecords('WebGLTexture'), __testWebGLRecords('WebGLBuffer'));
    if (frame <= TENTH) note(early);
    if (frame === TENTH) early.rss = __testResidentKiB();
    if (frame >= TENTH && frame <= 2 * TENTH) settledRss = Math.max(settledRss, __testResidentKiB());
    if (frame === FRAMES / 2) halfRss = __testResidentKiB();
    if (frame > FRAMES - TENTH) note(late);
    if (frame < FRAMES) return;
    var rss = __testResidentKiB();
    log('resident ' + (early.rss / 1024).toFixed(1) + ' MiB at 10 %, at most ' + (settledRss / 1024).toFixed(1) +
        ' MiB in the second tenth, ' + (halfRss / 1024).toFixed(1) + ' MiB at 50 %, ' +
        (rss / 1024).toFixed(1) + ' MiB at the end; ' +
        'most tied objects ' + early.tied + ' in the first tenth, ' + late.tied + ' in the last; most texture records ' +
        early.textures + ' and ' + late.textures + ', buffer records ' + early.buffers + ' and ' + late.buffers);
    test.check(rss - settledRss <= MOST_GROWTH_MIB * 1024, 'the resident size grew by ' +
               ((rss - settledRss) / 1024).toFixed(1) + ' MiB after the second tenth, at most ' + MOST_GROWTH_MIB);
    test.check(Math.max(early.tied, late.tied) <= MOST_FRAMES_LIVE * PER_FRAME * 2,
               'the native-pointer map held at most what ' + MOST_FRAMES_LIVE + ' frames make');
    test.check(mostRecords <= MOST_FRAMES_LIVE * PER_FRAME, mostRecords + ' texture or buffer records lived at once, ' +
               'at most what ' + MOST_FRAMES_LIVE + ' frames make');
    test.finish();
    close();
}
