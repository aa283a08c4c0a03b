// A mid-size game (`make soak-big-heap`): bench/big-heap with 175,000 world
// objects (about 35 MB of script heap, past what the frame loop collects
// synchronously) and 20 of them replaced a frame, so its old generation
// takes some 0.2 MB of garbage a second. Its old generation must be
// collected within minutes and the resident size level off, with no frame
// stopped over 50 ms by the collector.
var BIG_HEAP_LIVE = 175000, BIG_HEAP_REPLACED = 20;
require('big-heap/main.js');
