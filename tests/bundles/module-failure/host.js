evaluations.host = (evaluations.host || 0) + 1;
exports.before = 1;
exports.nested = requireModule('nested-throws');
module.exports.after = 2;
