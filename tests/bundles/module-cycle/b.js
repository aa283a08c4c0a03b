evaluations.b = (evaluations.b || 0) + 1;
exports.name = 'b';
var a = requireModule('a');
exports.sawA = a && a.name;
