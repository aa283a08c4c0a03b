evaluations.five = (evaluations.five || 0) + 1;
module.exports = 5;
