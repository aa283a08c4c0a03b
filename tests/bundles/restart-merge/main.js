// Two restart requests at the top level are one request: every start makes
// exactly one next generation, never two.
var id = Math.floor(Math.random() * 1e9).toString(36);
log('generation ' + id + ' started');
__restartVM();
__restartVM();
function gameTick() { log('generation ' + id + ' tick'); }
