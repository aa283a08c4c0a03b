#pragma once
// The texts of one skeleton data: every name, path and event string its
// records hold lives here, once per text however often the file uses it
// (a .skel names its string table's entries by index), and is freed with
// the data; the records do not own them. Main thread only.

#include <cstddef>

struct spNamePool;

spNamePool* spNamePool_create();
void spNamePool_dispose(spNamePool* self);
// A copy of `length` bytes of text with a terminator, kept until the pool
// is disposed; null when memory runs out.
const char* spNamePool_copy(spNamePool* self, const char* text, size_t length);
