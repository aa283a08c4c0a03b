#pragma once
// One address type for every client: the URL Standard's basic URL parser
// (its state machine, UTF-8 only, no state override) and its serializer.
// A client parses the text it was given once, judges the parsed fields
// (scheme, host, port, credentials), and hands the layers below the
// serialization, so that the host they connect to is the host judged.
//
// Hosts: domains go through IDNA (UTS #46 processing, through ICU, for a
// name that is not plain ASCII or holds an "xn--" label), IPv4 in any of
// its number forms is kept as its number and written dotted, IPv6 as its
// eight pieces, written compressed in brackets.
//
// A value type; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

class Url {
public:
    enum class HostKind : uint8_t {
        None,   // no host at all ("mailto:x", "sc:/p")
        Empty,  // a host of no characters ("file:///p", "sc://")
        Domain, // a special URL's name, lower-case ASCII after IDNA
        Opaque, // a non-special URL's host, percent-encoded as written
        IPv4,
        IPv6,
    };

    // Parses `input` against `base` (nullptr for none). Fails with the
    // reason in *why (a short English phrase) when the standard's parser
    // returns failure: a relative reference without a base among them.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr, std::string* why = nullptr);

    // The serialization (the standard's href).
    std::string href(bool withFragment = true) const;
    // scheme://host[:port] for http(s), ws(s) and ftp; "null" otherwise.
    std::string origin() const;

    // Fields as the standard keeps them (percent-encoded where it encodes).
    const std::string& scheme() const { return _scheme; }
    const std::string& username() const { return _username; }
    const std::string& password() const { return _password; }
    bool hasCredentials() const { return !_username.empty() || !_password.empty(); }
    HostKind hostKind() const { return _hostKind; }
    bool hasHost() const { return _hostKind != HostKind::None; }
    // The serialized host: a domain, an opaque host, dotted IPv4, or IPv6
    // in brackets; empty without one.
    const std::string& host() const { return _host; }
    // The name or address to connect to: the host without IPv6's brackets.
    std::string hostName() const;
    // The port written (never the scheme's default, which the parser drops).
    std::optional<uint16_t> port() const { return _port; }
    // The port written, else the scheme's default; 0 when there is neither.
    uint16_t portOrDefault() const;
    bool hasOpaquePath() const { return _opaquePath; }
    // The path as serialized ("/a/b", an opaque path as it is).
    std::string pathname() const;
    const std::optional<std::string>& query() const { return _query; }
    const std::optional<std::string>& fragment() const { return _fragment; }
    // The path and query: what an HTTP request line names ("/" at least
    // for a special URL).
    std::string pathAndQuery() const;
    // The host and the port when one is written: an HTTP Host header.
    std::string hostAndPort() const;

    // The accessors of the URL Standard's URL class, as its test data and
    // scripts read them.
    std::string protocolProperty() const { return _scheme + ":"; }
    std::string hostProperty() const { return _port ? _host + ":" + std::to_string(*_port) : _host; }
    std::string portProperty() const { return _port ? std::to_string(*_port) : std::string(); }
    std::string searchProperty() const { return _query && !_query->empty() ? "?" + *_query : std::string(); }
    std::string hashProperty() const { return _fragment && !_fragment->empty() ? "#" + *_fragment : std::string(); }

    bool isSpecial() const { return isSpecialScheme(_scheme); }
    static bool isSpecialScheme(std::string_view scheme);
    // The default port of a special scheme; none for file and the others.
    static std::optional<uint16_t> defaultPort(std::string_view scheme);

    // The URL without user name and password: for log lines and for a
    // library that takes credentials apart.
    Url withoutCredentials() const;

    // Whether the text as written held an ASCII tab or newline inside its
    // authority (user information, host and port): the parser drops them,
    // but a game's own reading of the text would name another host.
    bool authorityHadTabOrNewline() const { return _authorityHadTabOrNewline; }

    // Percent-decoded user name and password: what goes into an
    // Authorization header.
    std::string decodedUsername() const { return percentDecode(_username); }
    std::string decodedPassword() const { return percentDecode(_password); }
    static std::string percentDecode(std::string_view text);

    // The IPv4 address as a number (host order), for a host of kind IPv4.
    uint32_t ipv4() const { return _ipv4; }
    const std::array<uint16_t, 8>& ipv6() const { return _ipv6; }

    bool operator==(const Url& other) const { return href() == other.href(); }

private:
    friend class UrlParser;

    std::string _scheme;
    std::string _username;
    std::string _password;
    HostKind _hostKind = HostKind::None;
    std::string _host;
    uint32_t _ipv4 = 0;
    std::array<uint16_t, 8> _ipv6{};
    std::optional<uint16_t> _port;
    bool _opaquePath = false;
    std::vector<std::string> _path; // segments, or the opaque path alone
    std::optional<std::string> _query;
    std::optional<std::string> _fragment;
    bool _authorityHadTabOrNewline = false;
};

} // namespace platform::net
