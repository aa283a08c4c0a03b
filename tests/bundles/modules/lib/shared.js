evaluations.libShared = (evaluations.libShared || 0) + 1;
module.exports = 'lib shared';
