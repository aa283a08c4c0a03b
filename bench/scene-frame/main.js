// The scene_frame game on our runtime: the scene (scene.js) with its
// skeleton and armature from the tools' exports (data/), animated by the
// middleware manager, its label drawn by the runtime's canvas, and its
// messages sent to the echo peer named in the writable folder's
// "peer-url.txt". `__sceneFrame` lets the benchmark read how far it got.
require('scene.js');
(function () {
    var gl = window.__gl;
    var width = window.innerWidth, height = window.innerHeight;
    var files = jsb.FileUtils.getInstance();

    var socket = null, open = false, closed = false, echoes = 0;
    var url = files.getStringFromFile(files.getWritablePath() + 'peer-url.txt').trim();
    if (url) {
        socket = new WebSocket(url);
        socket.onopen = function () { open = true; };
        socket.onmessage = function () { echoes++; };
        socket.onclose = function () { open = false; closed = true; };
    }

    function pageTexture(index) {
        var page = new middleware.Texture2D();
        page.setPixelsWide(SceneFrame.PAGES[index][0]);
        page.setPixelsHigh(SceneFrame.PAGES[index][1]);
        page.setRealTextureIndex(index);
        return page;
    }

    // The Spine export stepping its legs, and the DragonBones export bending its meshes.
    var manager = middleware.MiddlewareManager.getInstance();
    var skeleton = new spine.SpineAnimation();
    spine._initSkeletonRenderer(skeleton, 'data/spine/ik_two_bones.json',
                                files.getStringFromFile('data/spine/fixtures.atlas'),
                                { 'fixtures.png': pageTexture(1) }, 1);
    if (!skeleton.getSkeleton()) log('scene_frame: the skeleton did not load');
    skeleton.setAnimation(0, 'step', true);
    manager.addTimer(skeleton);
    var factory = dragonBones.CCFactory.getInstance();
    factory.parseTextureAtlasData(files.getStringFromFile('data/dragonbones/tool_tex.json'), pageTexture(2), 'tool');
    factory.parseDragonBonesData(files.getStringFromFile('data/dragonbones/mesh_55_ske.json'), 'mesh');
    var armature = factory.buildArmatureDisplay('mesh', 'mesh');
    if (armature) armature.getAnimation().play('bend');
    else log('scene_frame: the armature did not build');

    var last = [null, null];
    var scene = SceneFrame.make(gl, width, height, {
        label: function (gl) {
            var tex = gl.createTexture();
            var W = SceneFrame.LABEL_W, H = SceneFrame.LABEL_H;
            var canvas = new jsb.CanvasRenderingContext2D(W, H);
            canvas._setCanvasBufferUpdatedCallback(function (pixels) {
                gl.bindTexture(0x0DE1, tex);
                gl.texImage2D(0x0DE1, 0, 0x1908, W, H, 0, 0x1908, 0x1401, pixels, 4);
                gl.texParameteri(0x0DE1, 0x2801, 0x2600);
                gl.texParameteri(0x0DE1, 0x2800, 0x2600);
            });
            canvas.font = 'bold 64px sans-serif';
            canvas.textAlign = 'center';
            canvas.textBaseline = 'middle';
            canvas.fillStyle = '#ffffff';
            canvas.fillText('Game Runtime', W / 2, H / 2);
            canvas._setCanvasBufferUpdatedCallback(null);
            return tex;
        },
        skeletal: function (dt) {
            manager.update(dt);
            last[0] = skeleton.getMaterialData();
            last[1] = armature ? armature.getMaterialData() : null;
            return last;
        },
        buffers: { vertices: manager.getGLVBID(), indices: manager.getGLIBID() },
        records: true,
        send: function (text) { if (open) socket.send(text); }
    });

    var frames = 0;
    window.__sceneFrame = {
        frames: function () { return frames; },
        open: function () { return open; },
        echoes: function () { return echoes; },
        // The end of the game: the socket closed (closed() turns true).
        close: function () { if (socket) socket.close(); },
        closed: function () { return closed; },
        // The last frame's material records, copied (the benchmark's record of the poses).
        records: function () {
            return JSON.stringify(last.map(function (r) { return r ? Array.prototype.slice.call(r) : null; }));
        }
    };
    function tick(ms) {
        frames++;
        scene.frame(ms / 1000);
        requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
})();
