// Exceptions whose message is empty or cannot be made are reported and
// counted like any other: one at the top level of a required script, then
// one kind per frame from gameTick. __errorHandler gets each one's file and
// line: "" and 0 for a value that carries none.
function __errorHandler(file, line, message) {
    log('handler: [' + file + '|' + line + '] ' + message);
}
require('throws-empty.js');
var throwers = [
    function () { throw ''; },
    function () { throw Object.create(null); },
    function () { throw { toString: function () { throw new Error('toString fails'); } }; },
    function () { throw Symbol('s'); },
    function () { throw new Error(''); }
];
var frame = 0;
function gameTick() {
    var thrower = throwers[frame++];
    if (thrower) thrower();
}
