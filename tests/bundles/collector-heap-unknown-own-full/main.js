// collector-heap-unknown whose old generation takes garbage fast: 50,000
// world objects, 2,000 of them replaced a frame, so the collector runs full
// collections of its own within every period.
var WORLD_LIVE = 50000, WORLD_REPLACED = 2000, OWN_FULL_COLLECTIONS = true;
require('collector-heap-unknown/main.js');
