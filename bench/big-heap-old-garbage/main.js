// bench/big-heap with 100 of its 2,000,000 world objects replaced a frame
// (`make soak-big-heap`): each lived through many collections, so the old
// generation, which only a full collection empties, takes about 1 MB of
// garbage a second. The resident size must level off all the same.
var BIG_HEAP_REPLACED = 100;
require('big-heap/main.js');
