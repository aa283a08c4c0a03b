evaluations.assigned = (evaluations.assigned || 0) + 1;
module.exports = { kind: 'assigned' };
module.exports.five = requireModule('five');
module.exports.after = true;
