// close() ends the process with status 0 after the frame that called it.
var ticks = 0;
function gameTick() {
    ticks++;
    log('tick ' + ticks);
    if (ticks === 3) {
        close();
        log('still in tick 3 after close');
    }
}
