// A green game frame behind the launch splash; the bundle's "splash1.png" is
// one flat colour. The runner checks the screenshot's colour: the splash
// while it is shown, the game frame once it has faded away (after 4 s of
// run-loop time, which --fast frames reach in 240 frames).
var ticks = 0;
function gameTick() {
    __gl.clearColor(0, 0.6, 0.2, 1);
    __gl.clear(0x4000);
    if (++ticks === 1) {
        test.equal(window.innerWidth, 750, 'window width');
        test.finish();
    }
}
