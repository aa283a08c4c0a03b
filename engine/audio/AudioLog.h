#pragma once
// The audio code's log lines: a level letter, a slash, the component and a
// number in parentheses, as the engine's other audio messages read. Any thread.

#include "engine/foundation/Log.h"

#define AUDIO_LOG(level, tag, number, fmt, ...) \
    ::engine::log(level "/" tag " (" #number "): " fmt __VA_OPT__(, ) __VA_ARGS__)
