// The scene_frame scene as a page of headless Chromium: the same scene
// (scene.js) on a WebGL canvas of the game's size, its label drawn by a 2D
// canvas, its skeletal frames the ones our runtime recorded (`recorded`:
// vertex and index bytes and the nodes' material records per frame,
// replayed in a cycle and uploaded as the middleware manager uploads them),
// one message a frame to the peer (tests/peers/scene_frame_peer.js). Each
// frame ends with a one-pixel readPixels, which waits for the GPU process as
// our present's glFinish waits for Mesa. Frames follow each other as tasks,
// so the echoes are handled between them. The CPU time of the browser's
// processes over the timed frames comes from the peer.
//
// sceneFramePage(width, height, peerUrl, recorded, warmUp, frames, done)
// calls done(JSON text) at the end.
function sceneFramePage(width, height, peerUrl, recorded, warmUp, frames, done) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    document.body.appendChild(canvas);
    var gl = canvas.getContext('webgl', { antialias: false, premultipliedAlpha: false, depth: true, stencil: true });
    if (!gl) throw new Error('no WebGL context');
    var profile = decodeURIComponent(location.pathname.replace(/\/[^\/]*$/, '')) + '/profile';

    var frameData = recorded.map(function (f) {
        return { vertices: new Uint8Array(f.vertices), indices: new Uint8Array(f.indices), records: f.records };
    });
    var vertices = gl.createBuffer(), indices = gl.createBuffer();
    var socket = new WebSocket(peerUrl), echoes = 0, waiting = null, frameIndex = 0;

    var scene = SceneFrame.make(gl, width, height, {
        label: function (gl) {
            var c = document.createElement('canvas');
            c.width = SceneFrame.LABEL_W;
            c.height = SceneFrame.LABEL_H;
            var ctx = c.getContext('2d');
            ctx.font = 'bold 64px sans-serif';
            ctx.textAlign = 'center';
            ctx.textBaseline = 'middle';
            ctx.fillStyle = '#ffffff';
            ctx.fillText('Game Runtime', c.width / 2, c.height / 2);
            var tex = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, tex);
            gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, true);
            gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, c);
            gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
            gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
            return tex;
        },
        skeletal: function () {
            var f = frameData[frameIndex++ % frameData.length];
            gl.bindBuffer(gl.ARRAY_BUFFER, vertices);
            gl.bufferData(gl.ARRAY_BUFFER, f.vertices, gl.DYNAMIC_DRAW);
            gl.bindBuffer(gl.ARRAY_BUFFER, null);
            gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, indices);
            gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, f.indices, gl.STATIC_DRAW);
            return f.records;
        },
        buffers: { vertices: vertices, indices: indices },
        records: false,
        send: function (text) { socket.send(text); }
    });

    var pixel = new Uint8Array(4), t = 0;
    function frame() {
        scene.frame(t);
        t += 1 / 60;
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    }
    // Runs `count` frames, one task each, then `next`.
    var channel = new MessageChannel(), left = 0, after = null;
    channel.port1.onmessage = function () {
        if (left-- <= 0) return after();
        frame();
        channel.port2.postMessage(0);
    };
    function run(count, next) {
        left = count;
        after = next;
        channel.port2.postMessage(0);
    }
    function cpu(next) {
        waiting = next;
        socket.send('!cpu ' + profile);
    }
    socket.onmessage = function (e) {
        if (typeof e.data === 'string' && e.data.charAt(0) === '{' && e.data.indexOf('"cpu"') > 0 && waiting) {
            var w = waiting;
            waiting = null;
            return w(JSON.parse(e.data).cpu);
        }
        echoes++;
    };
    socket.onerror = function () { done(JSON.stringify({ error: 'the socket failed' })); };
    socket.onopen = function () {
        run(warmUp, function () {
            cpu(function (before) {
                var start = performance.now(), echoesBefore = echoes;
                run(frames, function () {
                    var wall = performance.now() - start;
                    cpu(function (end) {
                        var info = gl.getExtension('WEBGL_debug_renderer_info');
                        done(JSON.stringify({ cpu: end - before, wall: wall / 1000, frames: frames,
                                              renderer: info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : '',
                                              echoes: echoes - echoesBefore, error: before < 0 ? 'no browser process' : gl.getError() }));
                        socket.send('!release');
                    });
                });
            });
        });
    };
}
