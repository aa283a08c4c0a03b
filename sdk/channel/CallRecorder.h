#pragma once
// What the channel stand-ins are asked: each call becomes one JSON line,
// logged with the prefix "sdk-channel: " and kept in order for tests.
// Callers leave identifiers (user ids, tokens, IP addresses) and the product
// key out of the fields they hand over.
// Threads: any (one lock).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

class CallRecorder {
public:
    // One field of a line; `json` is already JSON (a number, true, a quoted string).
    using Field = std::pair<std::string, std::string>;

    static CallRecorder& instance();

    // Logs and keeps {"op": op, fields...}; returns the line.
    std::string record(const std::string& op, const std::vector<Field>& fields = {});

    std::vector<std::string> lines() const;
    void clear();
    // Called with each line after it is kept (tests merge it with their own records).
    void setListener(std::function<void(const std::string& line)> listener);

    static std::string quote(const std::string& text); // a JSON string literal
    static Field text(const std::string& key, const std::string& value) { return {key, quote(value)}; }
    static Field number(const std::string& key, int64_t value) { return {key, std::to_string(value)}; }
    static Field flag(const std::string& key, bool value) { return {key, value ? "true" : "false"}; }

private:
    CallRecorder() = default;
};

} // namespace sdk
