evaluations.syntax = 1; // never runs: the module does not compile
exports.partial = (;
