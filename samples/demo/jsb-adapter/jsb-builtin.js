// The demo's adapter: gives the game a small, browser-like surface over the
// runtime's `jsb` object. Runs before main.js.
(function () {
    var jsb = window.jsb = window.jsb || {};

    // Native objects keep script children reachable through these (a
    // non-enumerable list on the owner, each child once).
    jsb.registerNativeRef = function (owner, child) {
        if (!owner || !child) return;
        var refs = owner.__nativeRefs;
        if (!refs) {
            refs = [];
            Object.defineProperty(owner, '__nativeRefs', { value: refs, enumerable: false, writable: true, configurable: true });
        }
        if (refs.indexOf(child) < 0) refs.push(child);
    };
    jsb.unregisterNativeRef = function (owner, child) {
        var refs = owner && owner.__nativeRefs;
        if (!refs) return;
        var i = refs.indexOf(child);
        if (i >= 0) refs.splice(i, 1);
    };

    // Listeners by event name; the runtime calls jsb.onTouch* and jsb.onHide/onShow.
    var listeners = {};
    window.addEventListener = function (name, fn) {
        (listeners[name] = listeners[name] || []).push(fn);
    };
    function emit(name, payload) {
        var list = listeners[name] || [];
        for (var i = 0; i < list.length; i++) list[i](payload);
    }

    // Touch objects are reused by the runtime: copy what is kept.
    function copyTouches(touches) {
        var out = [];
        for (var i = 0; i < touches.length; i++) {
            var t = touches[i];
            out.push({ id: t.identifier, x: t.clientX, y: t.clientY });
        }
        return out;
    }
    jsb.onTouchStart = function (touches) { emit('touchstart', copyTouches(touches)); };
    jsb.onTouchMove = function (touches) { emit('touchmove', copyTouches(touches)); };
    jsb.onTouchEnd = function (touches) { emit('touchend', copyTouches(touches)); };
    jsb.onTouchCancel = function (touches) { emit('touchcancel', copyTouches(touches)); };
    jsb.onHide = function () { emit('hide'); };
    jsb.onShow = function () { emit('show'); };

    var frameCallbacks = [];
    window.requestAnimationFrame = function (fn) { frameCallbacks.push(fn); };
    window.gameTick = function (ms) {
        var run = frameCallbacks;
        frameCallbacks = [];
        for (var i = 0; i < run.length; i++) run[i](ms);
    };
})();
