// Native objects a game makes and drops every frame, one kind per bundle
// (its main.js sets CHURN_KIND and requires this file): what lives stays
// bounded and the resident size levels off, with no forced collection, since
// the collector is told what each kind holds natively. 9000 frames; the most
// native objects tied to script objects at once stays under the kind's
// bound, and the resident size over the last tenth is within 20 MiB of
// frame 900's (the heap has settled by then), where the code before grew by
// 50 MiB and more. The last tenth's lowest reading is the one judged: a leak
// raises it, while one late collection only raises the readings until it
// comes (1,086 programs waiting at frame 9,000 on a loaded machine read
// +61 MiB there, and the frames before read +0). Each kind churns what shows its fault at a third of the cost the
// first counts had (two programs a frame, not five; 500 small natives, not
// 2,000): 9000 frames of all six took some 330 s of one core.
// Programs keep most in the driver (about 0.4 MiB resident each, 0.8 MiB once
// drawn), and malloc's heap kept each peak of what dropped ones freed: a late
// collection leaving 300-500 waiting grew the end by 55-75 MiB (the code
// before counting them: +159 and +295 MiB). Runs with the test hooks.
var gl = __gl;

var VS = 'attribute vec4 p; uniform mat4 m; varying vec4 c;\n' +
         'void main() { c = p * 0.5 + 0.5; gl_Position = m * p; }\n';
var FS = 'precision mediump float; varying vec4 c; uniform vec4 tint;\n' +
         'void main() { gl_FragColor = c * tint; }\n';
function compiled(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}
// A linked program whose shaders are deleted (GL keeps them while attached).
function linked(frame, i) {
    var vs = compiled(0x8B31, VS + '// ' + frame + ' ' + i);
    var fs = compiled(0x8B30, FS + '// ' + frame + ' ' + i);
    var p = gl.createProgram();
    gl.attachShader(p, vs);
    gl.attachShader(p, fs);
    gl.linkProgram(p);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    return p;
}
var quad = null;
function draw(p) {
    if (!quad) {
        quad = gl.createBuffer();
        gl.bindBuffer(0x8892, quad);
        gl.bufferData(0x8892, new Float32Array([-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1]), 0x88E4);
    }
    gl.useProgram(p);
    gl.bindBuffer(0x8892, quad);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 4, 0x1406, false, 0, 0);
    gl.uniformMatrix4fv(gl.getUniformLocation(p, 'm'), false, new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]));
    gl.uniform4f(gl.getUniformLocation(p, 'tint'), 1, 0.5, 0.25, 1);
    gl.drawArrays(0x0004, 0, 3);
    gl.useProgram(null);
}

var kinds = {
    // Two linked programs a frame, dropped without deleteProgram.
    'program': { perFrame: 2, most: 1500, make: function (frame, i) { linked(frame, i); } },
    // The same, the first of every third frame drawn once (the driver's
    // draw-time code, which compiles each drawn program anew: some 6 ms).
    'program-drawn': { perFrame: 2, most: 1500, make: function (frame, i) {
        var p = linked(frame, i);
        if (i === 0 && frame % 3 === 0) draw(p);
    } },
    // Compiled shaders dropped without deleteShader.
    'shader': { perFrame: 4, most: 1000, make: function (frame, i) {
        compiled(i & 1 ? 0x8B31 : 0x8B30, (i & 1 ? VS : FS) + '// ' + frame + ' ' + i);
    } },
    // Small natives with nothing of their own beyond the object.
    'middleware-texture': { perFrame: 500, most: 100000, make: function (frame, i) {
        var t = new middleware.Texture2D();
        t.setPixelsWide(64);
    } },
    'audio-profile': { perFrame: 500, most: 100000, make: function () { new jsb.AudioProfile(); } },
    // DragonBones armatures built and disposed while the manager does not
    // update (a pause screen): the disposed ones wait to be cleared.
    'armature': { perFrame: 10, most: 30000, make: function () {
        var display = dragonBones.CCFactory.getInstance().buildArmatureDisplay('hero');
        display.armature().dispose();
    } },
};
var kind = kinds[CHURN_KIND];
var FRAMES = 9000, TENTH = FRAMES / 10, MOST_GROWTH_MIB = 20;
if (CHURN_KIND === 'armature') {
    dragonBones.CCFactory.getInstance().parseDragonBonesData(jsb.FileUtils.getInstance().getStringFromFile('data/hero.json'));
}

var frame = 0, mostTied = 0, atTenthKiB = 0, lastTenthLeastKiB = Infinity;
function gameTick() {
    if (frame === FRAMES) return; // close() ends the run after this frame
    frame++;
    for (var i = 0; i < kind.perFrame; i++) kind.make(frame, i);
    mostTied = Math.max(mostTied, __testTiedObjects());
    if (frame === TENTH) atTenthKiB = __testResidentKiB();
    if (frame > FRAMES - TENTH && frame % 10 === 0) lastTenthLeastKiB = Math.min(lastTenthLeastKiB, __testResidentKiB());
    if (frame % TENTH === 0) {
        log(CHURN_KIND + ': frame ' + frame + ', resident ' + (__testResidentKiB() / 1024).toFixed(1) + ' MiB, ' +
            __testTiedObjects() + ' tied objects');
    }
    if (frame < FRAMES) return;
    var endKiB = lastTenthLeastKiB;
    log(CHURN_KIND + ': resident ' + (atTenthKiB / 1024).toFixed(1) + ' MiB at frame ' + TENTH + ', ' +
        (endKiB / 1024).toFixed(1) + ' MiB at the least of the last tenth; at most ' + mostTied + ' tied objects');
    test.check(endKiB - atTenthKiB <= MOST_GROWTH_MIB * 1024, 'the resident size grew by ' +
               ((endKiB - atTenthKiB) / 1024).toFixed(1) + ' MiB after frame ' + TENTH + ' (the last tenth\'s least), at most ' +
               MOST_GROWTH_MIB);
    test.check(mostTied <= kind.most, mostTied + ' native objects tied to script objects at once, at most ' + kind.most);
    test.finish();
    close();
}
