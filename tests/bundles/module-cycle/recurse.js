// A plain script that requires itself without end: the stack overflow is
// reported like any exception.
window.depth = (window.depth || 0) + 1;
require('recurse.js');
