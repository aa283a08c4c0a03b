evaluations.sub = (evaluations.sub || 0) + 1;
module.exports = 'sub index';
