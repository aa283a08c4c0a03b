// Runs first and fails with an uncaught exception half-way.
window.startup = ['jsb-builtin.js'];
throw new Error('jsb-builtin.js fails on purpose');
