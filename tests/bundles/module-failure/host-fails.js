evaluations.hostFails = (evaluations.hostFails || 0) + 1;
exports.five = requireModule('five');
throw new Error('host-fails.js fails on purpose');
