#pragma once
// The log of one connection, so that a peer cannot flood it: a line of a
// kind printed less than a second after the last one of that kind is only
// counted, and the count goes out with the next line of that kind that is
// printed ("(N more like it not shown)"), or when the connection ends.
//
// Owned by one connection; used on the thread that runs it.

#include <chrono>
#include <map>
#include <string>

namespace engine::network {

class RepeatedLog {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kInterval{1};

    RepeatedLog() = default;
    ~RepeatedLog() { flush(); }
    RepeatedLog(const RepeatedLog&) = delete;
    RepeatedLog& operator=(const RepeatedLog&) = delete;

    // kind: what stays the same from one such line to the next (it names
    // the count's line); line: the whole line.
    void log(const std::string& kind, const std::string& line) { log(kind, line, Clock::now()); }
    void log(const std::string& kind, const std::string& line, Clock::time_point now);
    // The counts not yet printed, one line each.
    void flush();

private:
    struct Kind {
        Clock::time_point printedAt;
        unsigned long held = 0;
    };
    std::map<std::string, Kind> _kinds;
};

} // namespace engine::network
