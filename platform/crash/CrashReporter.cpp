/*
 * Counts starts and stores exception reports in file-level state behind one mutex, logging each
 * call while the lock is held so that log order matches storage order.
 */
#include "platform/crash/CrashReporter.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/JsonQuote.h"

#include <mutex>

namespace platform {

namespace {

std::mutex s_mutex;
int s_starts = 0;
std::vector<CrashReporter::Report> s_reports;

std::string jsonString(const std::string& text) { return jsonQuote(text); }

} // namespace

CrashReporter& CrashReporter::instance() {
    static CrashReporter reporter;
    return reporter;
}

void CrashReporter::start(const std::string& appId, bool debug) {
    std::lock_guard lock(s_mutex);
    ++s_starts;
    // The format puts no quotes around the app id because jsonString is relied on to supply them
    // along with the escaping.
    engine::log("crash-report: {\"op\":\"start\",\"appId\":%s,\"debug\":%s}", jsonString(appId).c_str(),
                debug ? "true" : "false");
}

void CrashReporter::reportException(int kind, const std::string& name, const std::string& message,
                                    const std::string& stack) {
    std::lock_guard lock(s_mutex);
    // The stack is kept in the report but left out of the log line below.
    s_reports.push_back({kind, name, message, stack});
    engine::log("crash-report: {\"op\":\"exception\",\"kind\":%d,\"name\":%s,\"message\":%s}", kind,
                jsonString(name).c_str(), jsonString(message).c_str());
}

int CrashReporter::startCount() const {
    std::lock_guard lock(s_mutex);
    return s_starts;
}

std::vector<CrashReporter::Report> CrashReporter::reports() const {
    std::lock_guard lock(s_mutex);
    // Copied while the lock is held, so later reports don't change the caller's list.
    return s_reports;
}

} // namespace platform
