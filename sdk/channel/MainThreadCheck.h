#pragma once
// The publisher SDK's records and callbacks belong to the main thread: every
// writer runs there (the request helper and the aggregation stand-in deliver
// on it). Debug builds check it.

#include "platform/ui/MainThread.h"

#include <cassert>

namespace sdk {

inline void assertMainThread() { assert(platform::ui::isMainThread() && "publisher SDK used off the main thread"); }

} // namespace sdk
