// collector-heap-unknown with 2,000,000 world objects (about 400 MB of
// script heap) in arrays of 1,000.
var WORLD_LIVE = 2000000;
require('collector-heap-unknown/main.js');
