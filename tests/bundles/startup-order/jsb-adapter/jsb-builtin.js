// Runs first and completes.
window.startup = ['jsb-builtin.js'];
if (typeof window.mainRuns !== 'undefined') window.startup.push('main.js already ran');
window.startup.push('jsb-builtin.js end');
