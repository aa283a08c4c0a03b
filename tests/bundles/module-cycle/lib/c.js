// Assigns module.exports before the cycle: the other module sees that object.
evaluations.c = (evaluations.c || 0) + 1;
module.exports = { kind: 'c' };
var d = requireModule('d');
module.exports.dSaw = d.cKind;
