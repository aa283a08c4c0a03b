evaluations.nestedThrows = (evaluations.nestedThrows || 0) + 1;
module.exports = 'replaced';
throw new Error('nested-throws.js fails on purpose');
