window.moduleRuns = (window.moduleRuns || 0) + 1;
module.exports = 'loaded';
