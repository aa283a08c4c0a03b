// Index accessors on Array.prototype, as a library may define them
// (`require('jsb-adapter/index-accessors.js')`):
// - indexAccessors.install(count, onSet): indices 0..count-1 read undefined
//   and hand what is stored to onSet(value) instead of the array.
// - indexAccessors.remove(count): takes them away again.
// While they stand, a script must store no array elements of its own.
(function () {
    window.indexAccessors = {
        install: function (count, onSet) {
            for (var i = 0; i < count; i++) {
                Object.defineProperty(Array.prototype, i, {
                    configurable: true,
                    get: function () { return undefined; },
                    set: onSet
                });
            }
        },
        remove: function (count) {
            for (var i = 0; i < count; i++) delete Array.prototype[i];
        }
    };
})();
