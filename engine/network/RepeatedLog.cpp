/*
 * Limits repeated log lines per kind: those within kInterval of the last printed one are only
 * counted, and the count is logged later.
 */
#include "engine/network/RepeatedLog.h"

#include "engine/foundation/Log.h"

namespace engine::network {

void RepeatedLog::log(const std::string& kind, const std::string& line, Clock::time_point now) {
    auto [it, first] = _kinds.try_emplace(kind);
    Kind& state = it->second;
    // Held lines leave printedAt alone, so a steady stream still prints once kInterval has passed.
    if (!first && now - state.printedAt < kInterval) {
        ++state.held;
        return;
    }
    if (state.held) {
        engine::log("%s (%lu more like it not shown)", line.c_str(), state.held);
    } else {
        engine::log("%s", line.c_str());
    }
    state.held = 0;
    state.printedAt = now;
}

// Keeps printedAt, so a repeat soon afterwards is still held.
void RepeatedLog::flush() {
    for (auto& [kind, state] : _kinds) {
        if (state.held) engine::log("%s: %lu more like it not shown", kind.c_str(), state.held);
        state.held = 0;
    }
}

} // namespace engine::network
