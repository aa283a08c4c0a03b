evaluations.self = (evaluations.self || 0) + 1;
exports.before = 1;
var me = requireModule('self');
exports.sawOwnExports = me === exports;
exports.sawBefore = me.before;
