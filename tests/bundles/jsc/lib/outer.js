loaded.push('outer');
var inner = requireModule('inner');
module.exports.x = inner.value + 1;
exports.innerDir = inner.dir;
