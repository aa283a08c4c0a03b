evaluations.inner = (evaluations.inner || 0) + 1;
exports.value = 41;
exports.dir = currentScriptDir;
