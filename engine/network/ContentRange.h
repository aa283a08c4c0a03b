#pragma once
// The Content-Range field of an HTTP answer, read strictly: a resumed
// download trusts its numbers to continue a partial file, so anything but
// the field's two forms ("bytes first-last/complete" with a number or "*"
// as complete, and "bytes */complete") is refused. Plain function, any
// thread.

#include <cstdint>
#include <string_view>

namespace engine::network {

struct ContentRange {
    // -1 for the unsatisfied form "bytes */complete".
    int64_t first = -1;
    int64_t last = -1;
    // -1 when the sender wrote "*" (length unknown).
    int64_t complete = -1;
};

// True when `value` (blanks around it allowed) is one of the two forms with
// numbers below 2^63, first <= last, and last < complete when complete is
// known. The unit "bytes" is read whatever its case.
bool parseContentRange(std::string_view value, ContentRange& out);

} // namespace engine::network

namespace engine::network {

// What a download that sent "Range: bytes=<partial>-" makes of the answer.
enum class ResumeVerdict {
    Append,   // a 206 carrying the rest of the file: it continues the partial file
    Whole,    // a 416 whose "bytes */N" is the partial file's length: it is whole
    Fresh,    // another answer below 400 (a 200): its body is the whole file
    Restart,  // any other 416: the partial file goes, the request goes again without a range
    Refuse,   // a 206 that does not complete the partial file: the task fails, the partial goes
    TooLarge, // the file would pass the limit: the task fails, the partial goes
    Failed,   // another status of 400 or more: the task fails as usual
};

struct ResumeState {
    int64_t partial = 0;    // bytes in the partial file (> 0)
    int64_t announced = -1; // the file's length the first answer gave, -1 when it gave none
    uint64_t maxFile = 0;   // the largest file taken
};

// Judges a resumed answer: its status, Content-Range value (empty when it
// had none) and Content-Length (-1 when it had none). A 206 must run from
// byte `partial` to the last byte of a file whose length agrees with its
// last byte, with the announced length when there is one, and with the
// Content-Length when there is one. `complete` gets the file's length for
// Append and Whole.
ResumeVerdict judgeResumedAnswer(long status, std::string_view contentRange, int64_t contentLength,
                                 const ResumeState& state, int64_t* complete);

} // namespace engine::network
