#pragma once
// Stand-in for the crash-report client: it keeps and logs (one JSON line each)
// what it is asked, and sends nothing anywhere.
// Threads: any (one lock).

#include <string>
#include <vector>

namespace platform {

class CrashReporter {
public:
    struct Report {
        int kind = 0;
        std::string name;
        std::string message;
        std::string stack;
    };

    static CrashReporter& instance();

    void start(const std::string& appId, bool debug);
    void reportException(int kind, const std::string& name, const std::string& message, const std::string& stack);

    int startCount() const;
    std::vector<Report> reports() const;

private:
    CrashReporter() = default;
};

} // namespace platform
