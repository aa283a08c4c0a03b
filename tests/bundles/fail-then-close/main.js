// A run whose checks fail, then ends by close() on the next frame: the
// failure still makes the exit status 1.
test.check(false, 'a failure on purpose');
var ticks = 0;
window.gameTick = function () {
    ticks++;
    if (ticks === 1) test.finish(); // throws: 1 failed
    else if (ticks === 2) close();
};
