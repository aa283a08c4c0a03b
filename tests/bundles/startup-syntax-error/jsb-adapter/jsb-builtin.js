// Does not compile, so none of it runs.
window.startup = ['jsb-builtin.js'];
function broken( {
