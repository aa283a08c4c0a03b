#pragma once
// A URL given by a script, split into the pieces the Socket.IO client needs:
// the authority that keys its connections and starts every URL it builds,
// the path that names the endpoint, and the secure flag. A value type; any
// thread.

#include <cstdint>
#include <string>

namespace engine::network {

class ParsedUri {
public:
    // Longer input is invalid before any pattern runs: libstdc++'s std::regex
    // recurses once per repeated character, and a long URL would overflow
    // the stack.
    static constexpr size_t kMaxLength = 2048;

    // Never fails visibly: input that does not parse gives an object with
    // valid false, every other bool false, port 0 and every string empty.
    static ParsedUri parse(const std::string& url);

    bool isValid() const { return _valid; }
    bool isSecure() const { return _secure; }
    bool hasAuthority() const { return _hasAuthority; }
    uint16_t getPort() const { return _port; }
    const std::string& getScheme() const { return _scheme; }
    const std::string& getUsername() const { return _username; }
    const std::string& getPassword() const { return _password; }
    const std::string& getHost() const { return _host; }
    // The host without the brackets of an IPv6 literal.
    const std::string& getHostName() const { return _hostName; }
    // [user[:password]@]host[:port], the port left out when it is 0.
    const std::string& getAuthority() const { return _authority; }
    const std::string& getPathEtc() const { return _pathEtc; }
    const std::string& getPath() const { return _path; }
    const std::string& getQuery() const { return _query; }
    const std::string& getFragment() const { return _fragment; }

private:
    bool _valid = false;
    bool _secure = false;
    std::string _scheme;
    std::string _username;
    std::string _password;
    std::string _host;
    std::string _hostName;
    bool _hasAuthority = false;
    uint16_t _port = 0;
    std::string _authority;
    std::string _pathEtc;
    std::string _path;
    std::string _query;
    std::string _fragment;
};

} // namespace engine::network
