evaluations.shared = (evaluations.shared || 0) + 1;
module.exports = 'root shared';
