#pragma once
// The publisher's statistics reports: each a JSON object of texts built from
// the shared records plus the common block (PostDic), posted to the
// statistics base (SDK_STATS_BASE) without waiting for an answer; the
// completion only logs. Also the test charge's form post and md5.
//
// A user, role or order field that is empty is left out of the login
// success, logout and pay reports; the role and chat reports send "无".
//
// Main thread only; completions run on the main thread (SdkRequest).

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sdk {

class qxutil {
public:
    static qxutil& defaultInstance();

    void InitPost();
    void LoginPost(const std::string& stage); // "start" or "success"
    void LogoutPost();
    void SetdataPost(const std::string& stage); // "create", "set" or "levelup"
    void ChatdataPost();
    void PayPost();

    // Adds the common fields to a report body (a dictionary).
    static void PostDic(platform::Value& body);

    // 0 when the request went out, -1 when the body is no JSON (not sent).
    static int32_t httpRequestAsyn(const platform::Value& body, const std::string& url, bool isPost);

    // The test charge's request: "name=value" joined by '&' with the values
    // as they are, no content type, 5 s; the reply (or a failure: ok false)
    // comes to `done` on the main thread.
    struct Reply {
        bool ok = false;
        std::string body;
    };
    static void payhttpRequestAsyn(const std::vector<std::pair<std::string, std::string>>& form,
                                   const std::string& url, std::function<void(const Reply&)> done);

    // Lower-case hexadecimal MD5 of the UTF-8 bytes; the empty text stays empty.
    static std::string md5(const std::string& text);

    // A base address followed by a path, with exactly one '/' between them.
    static std::string join(const std::string& base, const std::string& path);

private:
    qxutil() = default;
    void send(const char* path, platform::Value body);
};

} // namespace sdk
