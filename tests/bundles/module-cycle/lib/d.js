// Reached from c, it requires c back (relative to its own directory).
evaluations.d = (evaluations.d || 0) + 1;
var c = requireModule('c');
module.exports = { cKind: c.kind };
