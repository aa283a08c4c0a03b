// WebGL objects live while a script can reach them, and no longer. A
// framebuffer's attachment leads back to its framebuffer (an expando, or a
// render-target object stored on the texture, as libraries do): dropped, both
// are collected and their GL names released. A renderbuffer deleted while
// bound, and a texture or renderbuffer deleted while attached to the bound
// framebuffer, are let go as GL lets go of them. Objects the script still
// holds, and what a kept framebuffer or program uses, stay with their
// expandos. Each step is checked in a later frame than the one that made its
// objects, after a synchronous collection. Runs with the test hooks.
var gl = __gl;
var TEXTURE_2D = 0x0DE1, FRAMEBUFFER = 0x8D40, RENDERBUFFER = 0x8D41, RGBA = 0x1908, UNSIGNED_BYTE = 0x1401;
var COLOR_ATTACHMENT0 = 0x8CE0, DEPTH_ATTACHMENT = 0x8D00, DEPTH_COMPONENT16 = 0x81A5, OBJECT_NAME = 0x8CD1;
var RENDER_TARGETS = 200;

function records(kind) { return __testWebGLRecords(kind); }
// Counts the references of a list that still hold their object.
function alive(refs) {
    var n = 0;
    for (var i = 0; i < refs.length; i++) if (refs[i].deref() !== undefined) n++;
    return n;
}

var base = {};
var kept = {};
var steps = [
    // Render targets with a way back from the texture to its framebuffer.
    function makeRenderTargets() {
        base.textures = records('WebGLTexture');
        base.framebuffers = records('WebGLFramebuffer');
        base.renderbuffers = records('WebGLRenderbuffer');
        kept.refs = [];
        for (var i = 0; i < RENDER_TARGETS; i++) {
            var t = gl.createTexture();
            gl.bindTexture(TEXTURE_2D, t);
            gl.texImage2D(TEXTURE_2D, 0, RGBA, 256, 256, 0, RGBA, UNSIGNED_BYTE, null, 0);
            var fb = gl.createFramebuffer();
            gl.bindFramebuffer(FRAMEBUFFER, fb);
            gl.framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
            if (i % 2 === 0) {
                t.owner = fb;
            } else {
                var depth = gl.createRenderbuffer();
                gl.bindRenderbuffer(RENDERBUFFER, depth);
                gl.renderbufferStorage(RENDERBUFFER, DEPTH_COMPONENT16, 256, 256);
                gl.framebufferRenderbuffer(FRAMEBUFFER, DEPTH_ATTACHMENT, RENDERBUFFER, depth);
                gl.bindRenderbuffer(RENDERBUFFER, null);
                t.renderTarget = {framebuffer: fb, texture: t, depth: depth};
                kept.refs[kept.refs.length] = new WeakRef(depth);
            }
            gl.bindFramebuffer(FRAMEBUFFER, null);
            gl.bindTexture(TEXTURE_2D, null);
            kept.refs[kept.refs.length] = new WeakRef(t);
            kept.refs[kept.refs.length] = new WeakRef(fb);
        }
        test.equal(gl.getError(), 0, 'render targets made without a GL error');
        test.equal(records('WebGLTexture') - base.textures, RENDER_TARGETS, 'one texture record per render target');
    },
    function renderTargetsAreCollected() {
        __testCollectGarbage();
        test.equal(alive(kept.refs), 0, 'every dropped render target object is collected');
        test.equal(records('WebGLTexture'), base.textures, 'their textures are released');
        test.equal(records('WebGLFramebuffer'), base.framebuffers, 'their framebuffers are released');
        test.equal(records('WebGLRenderbuffer'), base.renderbuffers, 'their depth renderbuffers are released');
        kept.refs = null;
    },
    // What a kept framebuffer and a kept program use stays, with its expando.
    function keptOwnersKeepWhatTheyUse() {
        kept.fb = gl.createFramebuffer();
        var t = gl.createTexture();
        t.expando1 = 'attached';
        gl.bindTexture(TEXTURE_2D, t);
        gl.texImage2D(TEXTURE_2D, 0, RGBA, 4, 4, 0, RGBA, UNSIGNED_BYTE, null, 0);
        gl.bindFramebuffer(FRAMEBUFFER, kept.fb);
        gl.framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
        gl.bindFramebuffer(FRAMEBUFFER, null);
        gl.bindTexture(TEXTURE_2D, null);
        kept.program = gl.createProgram();
        var shader = gl.createShader(0x8B31);
        shader.expando1 = 'shader';
        gl.attachShader(kept.program, shader);
        gl.deleteShader(shader); // attached, so GL keeps it
        kept.shaderRef = new WeakRef(shader);
    },
    function keptOwnersStillHoldIt() {
        __testCollectGarbage();
        gl.bindFramebuffer(FRAMEBUFFER, kept.fb);
        var t = gl.getFramebufferAttachmentParameter(FRAMEBUFFER, COLOR_ATTACHMENT0, OBJECT_NAME);
        gl.bindFramebuffer(FRAMEBUFFER, null);
        test.check(t && t.expando1 === 'attached', 'the kept framebuffer\'s attachment keeps its expando');
        test.check(kept.shaderRef.deref() !== undefined && kept.shaderRef.deref().expando1 === 'shader',
                   'the kept program\'s deleted, attached shader stays with its expando');
        // Both owners dropped: everything goes.
        kept.usedRefs = [new WeakRef(kept.fb), new WeakRef(t), new WeakRef(kept.program), kept.shaderRef];
        kept.fb = null;
        kept.program = null;
        kept.shaderRef = null;
    },
    function droppedOwnersLetGo() {
        __testCollectGarbage();
        test.equal(alive(kept.usedRefs), 0, 'a dropped framebuffer and program go with what they used');
        kept.usedRefs = null;
        base.textures = records('WebGLTexture');
        base.renderbuffers = records('WebGLRenderbuffer');
    },
    // Deleted while GL still used them: GL lets go, and so does the engine.
    function deleteWhileUsed() {
        kept.boundFb = gl.createFramebuffer();
        gl.bindFramebuffer(FRAMEBUFFER, kept.boundFb);
        var t = gl.createTexture();
        gl.bindTexture(TEXTURE_2D, t);
        gl.texImage2D(TEXTURE_2D, 0, RGBA, 4, 4, 0, RGBA, UNSIGNED_BYTE, null, 0);
        gl.framebufferTexture2D(FRAMEBUFFER, COLOR_ATTACHMENT0, TEXTURE_2D, t, 0);
        gl.bindTexture(TEXTURE_2D, null);
        var depth = gl.createRenderbuffer();
        gl.bindRenderbuffer(RENDERBUFFER, depth);
        gl.renderbufferStorage(RENDERBUFFER, DEPTH_COMPONENT16, 4, 4);
        gl.framebufferRenderbuffer(FRAMEBUFFER, DEPTH_ATTACHMENT, RENDERBUFFER, depth);
        gl.bindRenderbuffer(RENDERBUFFER, null);
        test.equal(gl.getError(), 0, 'attached without a GL error');
        // Attached to the bound framebuffer: GL detaches them.
        gl.deleteTexture(t);
        gl.deleteRenderbuffer(depth);
        test.equal(gl.getFramebufferAttachmentParameter(FRAMEBUFFER, COLOR_ATTACHMENT0, 0x8CD0), 0,
                   'a texture deleted while attached to the bound framebuffer is detached');
        test.equal(gl.getFramebufferAttachmentParameter(FRAMEBUFFER, DEPTH_ATTACHMENT, 0x8CD0), 0,
                   'so is a renderbuffer');
        gl.bindFramebuffer(FRAMEBUFFER, null);
        // The last renderbuffer call of the frame: nothing binds another after it.
        var rb = gl.createRenderbuffer();
        gl.bindRenderbuffer(RENDERBUFFER, rb);
        gl.renderbufferStorage(RENDERBUFFER, DEPTH_COMPONENT16, 4, 4);
        gl.deleteRenderbuffer(rb); // bound: GL unbinds it
        test.equal(gl.getParameter(0x8CA7), null, 'a renderbuffer deleted while bound is no longer bound');
        kept.deletedRefs = [new WeakRef(rb), new WeakRef(t), new WeakRef(depth)];
        test.equal(gl.getError(), 0, 'no GL error');
    },
    function deletedObjectsAreCollected() {
        __testCollectGarbage();
        var names = ['the renderbuffer deleted while bound', 'the texture deleted while attached',
                     'the renderbuffer deleted while attached'];
        for (var i = 0; i < names.length; i++) {
            test.check(kept.deletedRefs[i].deref() === undefined, names[i] + ' is collected');
        }
        test.equal(records('WebGLTexture'), base.textures, 'its texture record is gone');
        test.equal(records('WebGLRenderbuffer'), base.renderbuffers, 'its renderbuffer records are gone');
        // The framebuffer that stays does not hold what GL let go of.
        test.check(kept.boundFb !== null, 'the framebuffer is still held');
    },
];

// One step a frame, each in a frame after the one before it.
require('jsb-adapter/steps.js');
steps.forEach(function (step) { testCase(step.name, function (done) { step(); done(); }); });
runCases(function () { test.finish(); close(); });
