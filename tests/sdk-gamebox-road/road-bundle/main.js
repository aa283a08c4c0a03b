// A game frame only: the native road test logs in and out through the
// publisher SDK itself, with the game's bundle configuration of
// tests/bundles/sdk-login (linked here).
function gameTick() {
    __gl.clearColor(0, 0.8, 0, 1);
    __gl.clear(0x4000);
}
