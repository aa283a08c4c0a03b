loaded.push('inner');
exports.value = 41;
exports.dir = currentScriptDir;
