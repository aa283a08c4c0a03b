evaluations.throws = (evaluations.throws || 0) + 1;
exports.partial = true;
throw new Error('throws.js fails on purpose');
