/*
 * Builds one JSON line per call, writes it to the log, keeps it in a process-wide list and passes
 * it to the current listener. One mutex guards the list and the listener, and lines() hands out a
 * copy.
 */
#include "sdk/channel/CallRecorder.h"

#include "platform/foundation/JsonQuote.h"

#include "engine/foundation/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace sdk {

namespace {

struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::shared_ptr<std::function<void(const std::string&)>> listener;
};

State& state() {
    static State* s = new State();
    return *s;
}

} // namespace

CallRecorder& CallRecorder::instance() {
    static CallRecorder recorder;
    return recorder;
}

std::string CallRecorder::quote(const std::string& text) { return platform::jsonQuote(text); }

std::string CallRecorder::record(const std::string& op, const std::vector<Field>& fields) {
    // Field values go in unquoted since they are already JSON: op "login" with number("result", 0)
    // gives {"op":"login","result":0}.
    std::string line = "{\"op\":" + quote(op);
    for (const auto& [key, json] : fields) line += "," + quote(key) + ":" + json;
    line += "}";
    engine::log("sdk-channel: %s", line.c_str());
    std::shared_ptr<std::function<void(const std::string&)>> listener;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        s.lines.push_back(line);
        listener = s.listener;
    }
    // Called after the lock is released, because the mutex is not recursive and a listener may
    // call lines() itself; the shared pointer keeps it alive if setListener replaces it meanwhile.
    if (listener && *listener) (*listener)(line);
    return line;
}

std::vector<std::string> CallRecorder::lines() const {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.lines;
}

void CallRecorder::clear() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.lines.clear();
}

void CallRecorder::setListener(std::function<void(const std::string& line)> listener) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.listener = listener ? std::make_shared<std::function<void(const std::string&)>>(std::move(listener)) : nullptr;
}

} // namespace sdk
