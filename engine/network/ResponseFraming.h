#pragma once
// How the engine's curl clients read a response's head, line by line as
// curl hands the lines over (status lines of interim answers and redirects
// included): which status line is the answer, and whether the head frames
// the body.
//
// Every 1xx is interim, 101 too unless the request asked to switch
// protocols: curl takes a 101 as final and hands what follows over as body,
// which is then no answer at all. A body not sent chunked (no
// Transfer-Encoding, or one whose last coding is not chunked: curl then
// reads the Content-Length) ends where its Content-Length says: values that
// differ (two lines, or a list in one), or one that is not a number, leave
// that end unknown, an unrecoverable error (RFC 9112 6.3): the head is a bad
// answer, refused. The same value twice is one length.
//
// Threads: one object per exchange, used by one thread at a time (the
// network thread while its exchange runs).

#include <string>
#include <string_view>

namespace engine::network {

class ResponseFraming {
public:
    // upgradeAsked: the request carried an Upgrade header, so a 101 is its
    // final answer.
    explicit ResponseFraming(bool upgradeAsked = false) : _upgradeAsked(upgradeAsked) {}

    // Reads one line of the head (line end included). False when the head
    // is a bad answer (at its blank line): problem() says why.
    bool addLine(std::string_view line);
    // The status line read last is an interim one: neither the lines nor
    // the bytes after it are the answer.
    bool interim() const { return _interim; }
    // The status code read last (0 before any).
    int status() const { return _status; }
    const std::string& problem() const { return _problem; }

    // Whether a request's header line ("Name: value") asks to switch
    // protocols.
    static bool isUpgradeLine(std::string_view line);

private:
    void addLength(std::string_view value);

    bool _upgradeAsked;
    bool _interim = false;
    int _status = 0;
    // Of the head being read.
    bool _haveLength = false;
    bool _lengthsDiffer = false;
    std::string _length;      // the first Content-Length value, leading zeros dropped
    std::string _otherLength; // the first value that differs from it
    std::string _badLength;   // the first Content-Length value that is no number
    bool _chunkedLast = false; // the last transfer coding named is chunked
    std::string _problem;
};

} // namespace engine::network
