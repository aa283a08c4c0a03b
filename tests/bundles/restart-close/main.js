// close() after __restartVM(): the run ends with status 0 and no new
// generation starts.
log('generation started');
__restartVM();
close();
function gameTick() { log('tick after close'); }
