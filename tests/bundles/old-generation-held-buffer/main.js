// old-generation with one 24 MiB Uint8Array held for the whole run.
var HELD_BUFFER_BYTES = 24 << 20;
require('old-generation/main.js');
