evaluations.outer = (evaluations.outer || 0) + 1;
exports.before = 'outer';
var inner = requireModule('inner');
exports.innerDirEnd = inner.dir.slice(-4);
exports.sub = requireModule('sub');
exports.shared = requireModule('shared');
module.exports.x = inner.value + 1;
exports.after = 'outer';
