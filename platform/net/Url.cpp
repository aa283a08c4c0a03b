/*
 * Parses URL text into the parts of a Url, resolving relative text against a base, and writes the
 * parts back out as href, origin, host or path. Url::parse builds a UrlParser: its constructor
 * cleans the input, and run() walks that with a state machine in the manner of the WHATWG URL
 * Standard, filling the Url as it goes and handing host text to parseHost. User info, path, query
 * and fragment are percent-encoded during parsing, so href() and pathname() only join strings. An
 * absent query or fragment is kept apart from an empty one.
 */
#include "platform/net/Url.h"

#include "platform/net/UrlHost.h"

#include <algorithm>

namespace platform::net {

namespace {

// Outside the range of an unsigned char, so no input byte, 0xFF included, can be taken for the
// end.
constexpr int kEof = -1;

// These tests take an int so that kEof can be passed like a character; it lies in none of the
// ranges.
bool isAsciiAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
bool isAsciiHexDigit(int c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The percent-encode sets, as bytes of UTF-8: every byte from 0x7F up is in
// each of them, so encoding a code point's bytes one by one is encoding it.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// '%' is in none of the sets, so escapes already in the input pass unchanged and are not encoded
// twice: "%20" stays "%20".
bool inEncodeSet(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7e) return true;
    switch (set) {
    case EncodeSet::C0Control:
        return false;
    case EncodeSet::Fragment:
        return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::Path:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
               c == '}';
    case EncodeSet::Userinfo:
        return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
               c == '}' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
               c == '|';
    }
    return true;
}

// The high half of the byte is written first: a space, 0x20, becomes "%20", and 0xC3 becomes
// "%C3".
void appendEncoded(std::string& out, unsigned char c, EncodeSet set) {
    static const char* hex = "0123456789ABCDEF";
    if (!inEncodeSet(c, set)) {
        out += char(c);
        return;
    }
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

// The input as the parser reads it: invalid UTF-8 replaced by U+FFFD (what
// a script's string would have carried), leading and trailing C0 controls
// and spaces stripped; tabs and newlines are dropped later, remembering
// where.
std::string validUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // Lead bytes that fit no range (a stray continuation byte, C0, C1, F5 and up) leave length
        // at 0 and count as invalid. min is the smallest code point that needs this many bytes.
        size_t length = 0;
        uint32_t min = 0, cp = 0;
        if (c >= 0xc2 && c <= 0xdf) length = 2, min = 0x80, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef) length = 3, min = 0x800, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4) length = 4, min = 0x10000, cp = c & 0x07;
        size_t k = 1;
        for (; length && k < length && i + k < in.size(); ++k) {
            const auto b = static_cast<unsigned char>(in[i + k]);
            if ((b & 0xc0) != 0x80) break;
            cp = (cp << 6) | (b & 0x3f);
        }
        // Refuses sequences cut short, overlong forms, surrogates and values above 0x10FFFF. E0 80
        // AF decodes to 0x2F, below its minimum of 0x800, so it does not turn into a '/'.
        if (length && k == length && cp >= min && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff)) {
            out.append(in.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            // k counts the lead byte and the continuation bytes accepted after it; the byte that
            // broke the sequence is not skipped but looked at afresh. In E2 82 41 the first two
            // bytes become one U+FFFD and the 'A' stays.
            i += std::max<size_t>(1, k);
        }
    }
    return out;
}

// "C:" and "C|" both count. The Path state rewrites '|' to ':', so code that looks at a stored
// path tests for the normalized form only.
bool isWindowsDriveLetter(std::string_view s) {
    return s.size() == 2 && isAsciiAlpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool isNormalizedWindowsDriveLetter(std::string_view s) { return isWindowsDriveLetter(s) && s[1] == ':'; }
// The letter has to be a whole segment: "C|" and "C:/x" match, "C:x" does not.
bool startsWithWindowsDriveLetter(std::string_view s) {
    if (s.size() < 2 || !isWindowsDriveLetter(s.substr(0, 2))) return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}
// Escaped dots count as dots; otherwise "%2e%2e" would stay in the path as an ordinary segment
// where ".." is resolved.
bool isSingleDot(std::string_view s) { return s == "." || equalsNoCase(s, "%2e"); }
bool isDoubleDot(std::string_view s) {
    return s == ".." || equalsNoCase(s, ".%2e") || equalsNoCase(s, "%2e.") || equalsNoCase(s, "%2e%2e");
}

} // namespace

// Each object is good for one run(), which moves the result out. The input is copied, but the base
// is kept as a bare pointer and has to live until run() returns.
class UrlParser {
public:
    enum class State {
        SchemeStart,
        Scheme,
        NoScheme,
        SpecialRelativeOrAuthority,
        PathOrAuthority,
        Relative,
        RelativeSlash,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    // The ends are stripped first; then tabs and newlines are dropped from what is left, and each
    // dropped run is marked on the character after it. An 'a', a tab and a 'b' give "ab" with the
    // mark on 'b'.
    UrlParser(std::string_view given, const Url* base) : _base(base) {
        const std::string valid = validUtf8(given);
        size_t begin = 0, end = valid.size();
        while (begin < end && static_cast<unsigned char>(valid[begin]) <= 0x20) ++begin;
        while (end > begin && static_cast<unsigned char>(valid[end - 1]) <= 0x20) --end;
        bool dropped = false;
        for (size_t i = begin; i < end; ++i) {
            const char c = valid[i];
            if (c == '\t' || c == '\n' || c == '\r') {
                dropped = true;
                continue;
            }
            _input += c;
            _droppedBefore.push_back(dropped);
            dropped = false;
        }
        // The entry for the end position, which the authority states look up as well when p
        // reaches the length of the input.
        _droppedBefore.push_back(dropped);
    }

    // Each pass gives one character, or kEof at p == n, to the current state. A state that does
    // --p before it hands over makes the next state see the same character again. On failure the
    // half-filled _url is not returned.
    std::optional<Url> run(std::string* why) {
        State state = State::SchemeStart;
        std::string buffer;
        bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
        size_t authorityStart = 0;
        Url& url = _url;
        const Url* base = _base;
        // Signed, like p, because p drops to -1 when the first character has to be read again.
        const long n = long(_input.size());

        // The query or fragment starts here (empty, not absent).
        auto toQuery = [&] {
            url._query = std::string();
            state = State::Query;
        };
        auto toFragment = [&] {
            url._fragment = std::string();
            state = State::Fragment;
        };
        auto fail = [why](const char* reason) -> std::optional<Url> {
            if (why) *why = reason;
            return std::nullopt;
        };

        for (long p = 0;; ++p) {
            const int c = p < n ? static_cast<unsigned char>(_input[size_t(p)]) : kEof;
            // The input from k characters after p; empty past the end, so a look-ahead needs no
            // bounds check of its own.
            auto remaining = [&](long k) -> std::string_view {
                return p + k < n ? std::string_view(_input).substr(size_t(p + k)) : std::string_view();
            };
            switch (state) {
            case State::SchemeStart:
                if (isAsciiAlpha(c)) {
                    buffer += asciiLower(char(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    --p;
                }
                break;

            case State::Scheme:
                if (c != kEof && (isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.')) {
                    buffer += asciiLower(char(c));
                } else if (c == ':') {
                    url._scheme = buffer;
                    buffer.clear();
                    // "file" is tested first because it is special too but has states of its own.
                    // Another special scheme that equals the base's can still be relative:
                    // "http:x" against an http base resolves like "x".
                    if (url._scheme == "file") {
                        state = State::File;
                    } else if (url.isSpecial() && base && base->_scheme == url._scheme) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (url.isSpecial()) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (remaining(1).substr(0, 1) == "/") {
                        state = State::PathOrAuthority;
                        ++p;
                    } else {
                        // No special scheme and no slash after the colon, as in "mailto:a": the
                        // rest is one string in _path[0] and is not split into segments.
                        url._opaquePath = true;
                        url._path.assign(1, std::string());
                        state = State::OpaquePath;
                    }
                } else {
                    buffer.clear();
                    state = State::NoScheme;
                    // There was no scheme after all, as in "a/b". The loop's ++p turns -1 into 0,
                    // so NoScheme reads the input from its start.
                    p = -1;
                }
                break;

            case State::NoScheme:
                if (!base) return fail("a relative reference without a base");
                // An opaque path has no segments to resolve against, so such a base takes nothing
                // but a new fragment.
                if (base->_opaquePath && c != '#') return fail("a relative reference to a base that takes none");
                if (base->_opaquePath && c == '#') {
                    url._scheme = base->_scheme;
                    url._opaquePath = true;
                    url._path = base->_path;
                    url._query = base->_query;
                    toFragment();
                } else if (base->_scheme != "file") {
                    state = State::Relative;
                    --p;
                } else {
                    state = State::File;
                    --p;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remaining(1).substr(0, 1) == "/") {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::Relative;
                    --p;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                    // p stands on the second slash here, so the authority starts one further on;
                    // noteTabOrNewline() compares with that start.
                    authorityStart = size_t(p + 1);
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::Relative:
                url._scheme = base->_scheme;
                if (c == '/') {
                    state = State::RelativeSlash;
                } else if (url.isSpecial() && c == '\\') {
                    state = State::RelativeSlash;
                } else {
                    // Takes everything from the base but its fragment, then removes what the
                    // reference replaces. Against "/a/b?q", an empty reference keeps path and
                    // query, "?r" gives "/a/b?r", and "c" drops the query and the last segment to
                    // give "/a/c".
                    copyAuthority(*base);
                    url._path = base->_path;
                    url._query = base->_query;
                    if (c == '?') {
                        toQuery();
                    } else if (c == '#') {
                        toFragment();
                    } else if (c != kEof) {
                        url._query.reset();
                        shortenPath();
                        state = State::Path;
                        --p;
                    }
                }
                break;

            case State::RelativeSlash:
                if (url.isSpecial() && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                    authorityStart = size_t(p + 1);
                } else {
                    // A single slash keeps the base's authority but not its path: "/c" against
                    // "/a/b" gives "/c".
                    copyAuthority(*base);
                    state = State::Path;
                    --p;
                }
                break;

            case State::SpecialAuthoritySlashes:
                if (c == '/' && remaining(1).substr(0, 1) == "/") {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p;
                } else {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    --p;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    authorityStart = size_t(p);
                    --p;
                }
                break;

            case State::Authority:
                noteTabOrNewline(p, authorityStart);
                if (c == '@') {
                    // The earlier '@' turns out to be part of the credentials. In "a@b@h" the
                    // first '@' gives the username "a", the second appends "%40b" to make "a%40b",
                    // and h is left as the host.
                    if (atSignSeen) buffer.insert(0, "%40");
                    atSignSeen = true;
                    for (char b : buffer) {
                        // Only the first ':' parts the name from the password; a later one is
                        // encoded into the password as "%3A".
                        if (b == ':' && !passwordTokenSeen) {
                            passwordTokenSeen = true;
                            continue;
                        }
                        appendEncoded(passwordTokenSeen ? url._password : url._username, static_cast<unsigned char>(b),
                                      EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.isSpecial() && c == '\\')) {
                    if (atSignSeen && buffer.empty()) return fail("credentials without a host");
                    // Goes back so that Host reads the buffered text again from its first
                    // character. In "h:80/" counted from the h, p is 4 and the buffer holds 4
                    // characters, so p becomes -1 and the loop's ++p makes it 0.
                    p -= long(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer += char(c);
                }
                break;

            case State::Host:
                noteTabOrNewline(p, authorityStart);
                // Inside brackets a ':' belongs to an IPv6 address and does not start a port.
                if (c == ':' && !insideBrackets) {
                    if (buffer.empty()) return fail("a port without a host");
                    if (!setHost(buffer, !url.isSpecial(), why)) return std::nullopt;
                    buffer.clear();
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.isSpecial() && c == '\\')) {
                    --p;
                    // Only special schemes insist on a host; for the others an empty buffer goes
                    // on to setHost().
                    if (url.isSpecial() && buffer.empty()) return fail("no host");
                    if (!setHost(buffer, !url.isSpecial(), why)) return std::nullopt;
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    if (c == '[') insideBrackets = true;
                    if (c == ']') insideBrackets = false;
                    buffer += char(c);
                }
                break;

            case State::Port:
                noteTabOrNewline(p, authorityStart);
                if (isAsciiDigit(c)) {
                    buffer += char(c);
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.isSpecial() && c == '\\')) {
                    if (!buffer.empty()) {
                        uint32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + uint32_t(d - '0');
                            // Tested after each digit, so port never passes 655359 and cannot
                            // wrap, however long the run of digits is.
                            if (port > 65535) return fail("a port above 65535");
                        }
                        // The scheme's default port is stored as no port, so on http "h:80",
                        // "h:080" and "h" are all written as "h". "h:" with nothing after the
                        // colon is accepted and also leaves the port unset.
                        if (Url::defaultPort(url._scheme) == port) url._port.reset();
                        else url._port = uint16_t(port);
                        buffer.clear();
                    }
                    state = State::PathStart;
                    --p;
                } else {
                    return fail("a port that is not a number");
                }
                break;

            case State::File:
                url._scheme = "file";
                url._hostKind = Url::HostKind::Empty;
                url._host.clear();
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->_scheme == "file") {
                    copyHost(*base);
                    url._path = base->_path;
                    url._query = base->_query;
                    if (c == '?') {
                        toQuery();
                    } else if (c == '#') {
                        toFragment();
                    } else if (c != kEof) {
                        url._query.reset();
                        // A reference that starts with a drive letter replaces the whole path; any
                        // other one drops only the last segment.
                        if (!startsWithWindowsDriveLetter(remaining(0))) shortenPath();
                        else url._path.clear();
                        state = State::Path;
                        --p;
                    }
                } else {
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                    authorityStart = size_t(p + 1);
                } else {
                    if (base && base->_scheme == "file") {
                        copyHost(*base);
                        if (!startsWithWindowsDriveLetter(remaining(0)) && !base->_path.empty() &&
                            isNormalizedWindowsDriveLetter(base->_path[0]))
                            url._path.push_back(base->_path[0]);
                    }
                    state = State::Path;
                    --p;
                }
                break;

            case State::FileHost:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (isWindowsDriveLetter(buffer)) {
                        state = State::Path; // the buffer is the path's first segment
                    } else if (buffer.empty()) {
                        url._hostKind = Url::HostKind::Empty;
                        url._host.clear();
                        state = State::PathStart;
                    } else {
                        if (!setHost(buffer, false, why)) return std::nullopt;
                        if (url._host == "localhost") {
                            url._hostKind = Url::HostKind::Empty;
                            url._host.clear();
                        }
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    noteTabOrNewline(p, authorityStart);
                    buffer += char(c);
                }
                break;

            case State::PathStart:
                // A special URL gets at least one segment: even at the end of the input Path runs
                // once more and pushes an empty one, which pathname() writes as "/". With other
                // schemes the path can stay empty.
                if (url.isSpecial()) {
                    state = State::Path;
                    if (c != '/' && c != '\\') --p;
                } else if (c == '?') {
                    toQuery();
                } else if (c == '#') {
                    toFragment();
                } else if (c != kEof) {
                    state = State::Path;
                    if (c != '/') --p;
                }
                break;

            case State::Path:
                if (c == kEof || c == '/' || (url.isSpecial() && c == '\\') || c == '?' || c == '#') {
                    const bool slash = c == '/' || (url.isSpecial() && c == '\\');
                    // A segment has ended. A dot segment that is the last one leaves an empty
                    // segment behind to keep the trailing slash: "/a/b/.." gives "/a/", while
                    // "/a/./b" gives "/a/b".
                    if (isDoubleDot(buffer)) {
                        shortenPath();
                        if (!slash) url._path.emplace_back();
                    } else if (isSingleDot(buffer) && !slash) {
                        url._path.emplace_back();
                    } else if (!isSingleDot(buffer)) {
                        // Done for the first segment of a file path only. "C|" is stored as "C:",
                        // the form by which shortenPath() and FileSlash recognise a drive.
                        if (url._scheme == "file" && url._path.empty() && isWindowsDriveLetter(buffer)) buffer[1] = ':';
                        url._path.push_back(buffer);
                    }
                    buffer.clear();
                    if (c == '?') {
                        toQuery();
                    }
                    if (c == '#') {
                        toFragment();
                    }
                } else {
                    appendEncoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
                }
                break;

            case State::OpaquePath:
                if (c == '?') {
                    toQuery();
                } else if (c == '#') {
                    toFragment();
                } else if (c != kEof) {
                    // Only control characters and bytes from 0x7F up are encoded here, so quotes
                    // and spaces inside an opaque path stay as written.
                    appendEncoded(url._path[0], static_cast<unsigned char>(c), EncodeSet::C0Control);
                }
                break;

            case State::Query:
                if (c == '#' || c == kEof) {
                    // The raw query is collected first and encoded once its end is reached. The
                    // special set adds the single quote, so "it's" becomes "it%27s" in an http URL
                    // and stays as it is under a scheme that is not special.
                    const EncodeSet set = url.isSpecial() ? EncodeSet::SpecialQuery : EncodeSet::Query;
                    for (char b : buffer) appendEncoded(*url._query, static_cast<unsigned char>(b), set);
                    buffer.clear();
                    if (c == '#') {
                        toFragment();
                    }
                } else {
                    buffer += char(c);
                }
                break;

            case State::Fragment:
                // A further '#' is an ordinary character here; only the end of the input ends a
                // fragment.
                if (c != kEof) appendEncoded(*url._fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
                break;
            }
            // Tested after the state has run, so that kEof reaches it and it can finish its
            // buffer. A state that did --p at the end stands at n - 1 here, so the loop goes on
            // and the next state sees kEof as well.
            if (p >= n) break;
        }
        return std::move(_url);
    }

private:
    // A tab or newline dropped inside the authority (after its first
    // character: one before it lay between the slashes and the host).
    void noteTabOrNewline(long p, size_t authorityStart) {
        if (p < 0 || size_t(p) >= _droppedBefore.size()) return;
        if (size_t(p) > authorityStart && _droppedBefore[size_t(p)]) _url._authorityHadTabOrNewline = true;
    }

    // Kind, text and addresses are copied together because readers such as hostName() interpret
    // the text by the kind.
    void copyHost(const Url& from) {
        _url._hostKind = from._hostKind;
        _url._host = from._host;
        _url._ipv4 = from._ipv4;
        _url._ipv6 = from._ipv6;
    }
    void copyAuthority(const Url& from) {
        _url._username = from._username;
        _url._password = from._password;
        copyHost(from);
        _url._port = from._port;
    }

    // A drive letter that is the only segment of a file path is not removed, so "C:/../x" gives
    // "C:/x". On an empty path nothing happens, so ".." cannot climb above the root.
    void shortenPath() {
        auto& path = _url._path;
        if (_url._scheme == "file" && path.size() == 1 && isNormalizedWindowsDriveLetter(path[0])) return;
        if (!path.empty()) path.pop_back();
    }

    // The host parts of _url change only after parseHost has succeeded. opaque is true for schemes
    // that are not special.
    bool setHost(const std::string& text, bool opaque, std::string* why) {
        ParsedHost host;
        if (!parseHost(text, opaque, &host, why)) return false;
        _url._hostKind = host.kind;
        _url._host = std::move(host.text);
        _url._ipv4 = host.ipv4;
        _url._ipv6 = host.ipv6;
        return true;
    }

    std::string _input;
    std::vector<bool> _droppedBefore; // per character of _input, and one for its end
    const Url* _base;
    Url _url;
};

std::optional<Url> Url::parse(std::string_view input, const Url* base, std::string* why) {
    return UrlParser(input, base).run(why);
}

bool Url::isSpecialScheme(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<uint16_t> Url::defaultPort(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

std::string Url::hostName() const {
    // Takes off the first and last character, which relies on an IPv6 _host being stored with its
    // brackets.
    if (_hostKind == HostKind::IPv6) return _host.substr(1, _host.size() - 2);
    return _host;
}

uint16_t Url::portOrDefault() const {
    if (_port) return *_port;
    // 0 means that no port was given and the scheme has no default.
    return defaultPort(_scheme).value_or(0);
}

// An opaque path is returned as it stands. Otherwise a slash goes before each segment, so the
// segments "a" and "" give "/a/" and no segments give an empty string.
std::string Url::pathname() const {
    if (_opaquePath) return _path.empty() ? std::string() : _path[0];
    std::string out;
    for (const std::string& segment : _path) {
        out += '/';
        out += segment;
    }
    return out;
}

std::string Url::pathAndQuery() const {
    std::string out = pathname();
    // The path can be empty under a scheme that is not special; the slash then keeps the result
    // from being empty or starting with '?'.
    if (out.empty()) out = "/";
    if (_query) out += "?" + *_query;
    return out;
}

std::string Url::hostAndPort() const { return hostProperty(); }

std::string Url::href(bool withFragment) const {
    std::string out = _scheme + ":";
    if (_hostKind != HostKind::None) {
        out += "//";
        if (hasCredentials()) {
            out += _username;
            if (!_password.empty()) out += ":" + _password;
            out += "@";
        }
        out += _host;
        if (_port) out += ":" + std::to_string(*_port);
    } else if (!_opaquePath && _path.size() > 1 && _path[0].empty()) {
        // With no host, the segments "" and "x" would be written as "//x" and read back as the
        // host x. With "/." in front, "s:/.//x" parses to the same two segments again, since the
        // "." is dropped.
        out += "/.";
    }
    out += pathname();
    if (_query) out += "?" + *_query;
    if (withFragment && _fragment) out += "#" + *_fragment;
    return out;
}

std::string Url::origin() const {
    if (_scheme == "blob") {
        if (_path.empty()) return "null";
        // The origin of the URL the path holds, for http(s) only.
        std::optional<Url> inner = parse(pathname());
        // The recursion goes one level deep at most: the inner URL is http or https here, so it
        // cannot take the blob branch again.
        if (inner && (inner->_scheme == "http" || inner->_scheme == "https")) return inner->origin();
        return "null";
    }
    if (_scheme == "http" || _scheme == "https" || _scheme == "ws" || _scheme == "wss" || _scheme == "ftp")
        return _scheme + "://" + hostProperty();
    return "null";
}

Url Url::withoutCredentials() const {
    Url out = *this;
    out._username.clear();
    out._password.clear();
    return out;
}

// A '%' without two hex digits after it is copied as it is, so "%4" and "%zz" come back unchanged.
// The result is plain bytes and may hold a NUL or invalid UTF-8.
std::string Url::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isAsciiHexDigit(static_cast<unsigned char>(text[i + 1])) &&
            isAsciiHexDigit(static_cast<unsigned char>(text[i + 2]))) {
            auto value = [](char h) { return h <= '9' ? h - '0' : asciiLower(h) - 'a' + 10; };
            // "%2F" gives 2 * 16 + 15 = 47, which is '/'. Decoded bytes are not looked at again,
            // so "%2541" gives "%41" and not "A".
            out += char(value(text[i + 1]) * 16 + value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace platform::net
