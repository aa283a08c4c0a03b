evaluations.a = (evaluations.a || 0) + 1;
exports.name = 'a';
var b = requireModule('b');
exports.bName = b.name;
exports.bSawA = b.sawA;
