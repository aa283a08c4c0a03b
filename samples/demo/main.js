// The demo game: counts frames, follows fingers and logs what it sees. It
// clears the screen to a colour that drifts with time once the WebGL layer
// offers a context.
(function () {
    var frames = 0;
    var fingers = {};
    var hidden = false;

    log('demo: window ' + window.innerWidth + 'x' + window.innerHeight);

    function describe(touches) {
        return touches.map(function (t) { return t.id + '@' + t.x + ',' + t.y; }).join(' ');
    }
    window.addEventListener('touchstart', function (touches) {
        touches.forEach(function (t) { fingers[t.id] = t; });
        log('demo: touch start ' + describe(touches));
    });
    window.addEventListener('touchmove', function (touches) {
        touches.forEach(function (t) { fingers[t.id] = t; });
        log('demo: touch move ' + describe(touches));
    });
    function lift(kind) {
        return function (touches) {
            touches.forEach(function (t) { delete fingers[t.id]; });
            log('demo: touch ' + kind + ' ' + describe(touches) + ', ' + Object.keys(fingers).length + ' down');
        };
    }
    window.addEventListener('touchend', lift('end'));
    window.addEventListener('touchcancel', lift('cancel'));
    window.addEventListener('hide', function () { hidden = true; log('demo: hidden at frame ' + frames); });
    window.addEventListener('show', function () { hidden = false; log('demo: shown at frame ' + frames); });

    var gl = window.__gl;
    function draw(ms) {
        if (!gl || typeof gl.clearColor !== 'function') return;
        var t = ms / 1000;
        gl.clearColor(0.5 + 0.5 * Math.sin(t), 0.5 + 0.5 * Math.sin(t + 2.1), 0.5 + 0.5 * Math.sin(t + 4.2), 1);
        gl.clear(0x4000); // COLOR_BUFFER_BIT
    }

    function tick(ms) {
        frames++;
        if (frames === 1 || frames % 60 === 0) {
            log('demo: frame ' + frames + ' at ' + ms.toFixed(1) + ' ms' + (hidden ? ' (hidden)' : ''));
        }
        draw(ms);
        requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
})();
