// What native code's retainChild/releaseChild call: a child stays reachable
// from its owner for as long as the owner lives. The children sit in a
// non-enumerable array of the owner, each once.
(function () {
    var jsb = globalThis.jsb || (globalThis.jsb = {});
    var KEY = '__nativeRefs';
    jsb.registerNativeRef = function (owner, child) {
        if (!owner || !child) return;
        var refs = owner[KEY];
        if (!refs) {
            refs = [];
            Object.defineProperty(owner, KEY, { value: refs, enumerable: false, writable: true, configurable: true });
        }
        if (refs.indexOf(child) < 0) refs.push(child);
    };
    jsb.unregisterNativeRef = function (owner, child) {
        var refs = owner && owner[KEY];
        if (!refs) return;
        var i = refs.indexOf(child);
        if (i >= 0) refs.splice(i, 1);
    };
})();
