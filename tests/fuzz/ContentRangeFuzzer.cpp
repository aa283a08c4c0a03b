// libFuzzer target: the Content-Range reader and the judgement of a resumed
// download's answer (engine/network/ContentRange.h), under ASan and UBSan.
// The first byte picks the case: the reader against a regular expression of
// the field's two forms, or the judgement of an answer (status, field,
// Content-Length, partial file, announced length and limit taken from the
// input) against the rules it must keep.
#include "engine/network/ContentRange.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

using engine::network::ContentRange;
using engine::network::ResumeState;
using engine::network::ResumeVerdict;

namespace {

// A number of the field as the reference reads it: -2 when it is 2^63 or more.
int64_t numberOf(const std::string& digits) {
    if (digits.empty()) return -1;
    // Leading zeros are skipped so that the length test counts significant digits only; "000...05"
    // is 5 however long it is.
    size_t start = digits.find_first_not_of('0');
    if (start == std::string::npos) return 0;
    // 2^63 - 1 has 19 digits, so more than that is out of range. Any 19 digits still fit in 64
    // unsigned bits, which leaves the exact limit to the comparison after strtoull.
    if (digits.size() - start > 19) return -2;
    errno = 0;
    unsigned long long n = std::strtoull(digits.c_str() + start, nullptr, 10);
    if (errno != 0 || n > uint64_t(INT64_MAX)) return -2;
    return int64_t(n);
}

void checkReader(const std::string& text) {
    ContentRange got;
    // The reader runs before the length check, so long texts still exercise it under the
    // sanitizers even though their result is not compared.
    const bool ok = engine::network::parseContentRange(text, got);
    if (text.size() > 256) return; // std::regex recurses per character
    static const std::regex form("[ \\t]*[bB][yY][tT][eE][sS] (?:([0-9]+)-([0-9]+)/([0-9]+|\\*)|\\*/([0-9]+))[ \\t]*");
    std::smatch m;
    bool want = std::regex_match(text, m, form);
    ContentRange expected;
    if (want && m[4].matched) {
        expected.complete = numberOf(m[4].str());
        want = expected.complete >= 0;
    } else if (want) {
        expected.first = numberOf(m[1].str());
        expected.last = numberOf(m[2].str());
        // An unknown length "*" is -1 and acceptable, while a number too large is -2 and makes the
        // whole field invalid. "bytes 0-499/1234" gives 0, 499 and 1234.
        expected.complete = m[3].str() == "*" ? -1 : numberOf(m[3].str());
        want = expected.first >= 0 && expected.last >= 0 && expected.complete != -2 &&
               expected.first <= expected.last && (expected.complete < 0 || expected.last < expected.complete);
    }
    if (ok != want) __builtin_trap();
    if (ok && (got.first != expected.first || got.last != expected.last || got.complete != expected.complete))
        __builtin_trap();
}

// Takes eight bytes off the front of the input. With fewer left it returns 0 and consumes nothing,
// so the remainder still reaches the field text.
int64_t take(const uint8_t*& data, size_t& size) {
    int64_t value = 0;
    if (size >= 8) {
        std::memcpy(&value, data, 8);
        data += 8;
        size -= 8;
    }
    return value;
}

void checkJudgement(const uint8_t* data, size_t size) {
    static const long statuses[] = {200, 206, 416, 204, 304, 404, 500, 100};
    if (size < 1) return;
    // The low three bits choose the status and the next bit chooses small numbers, so every status
    // occurs with both number ranges.
    const long status = statuses[data[0] % 8];
    const bool small = data[0] & 8; // numbers near the field's, so that some answers hold
    ++data;
    --size;
    ResumeState state;
    int64_t length = take(data, size);
    state.partial = take(data, size);
    state.announced = take(data, size);
    state.maxFile = uint64_t(take(data, size));
    if (small) {
        length = length % 1000 - 1;
        state.partial = state.partial % 1000;
        state.announced = state.announced % 1000 - 1;
        state.maxFile = state.maxFile % 2000;
    }
    // The judgement is only asked about a partial file of at least one byte, and -1 is the single
    // negative value passed for an unknown length.
    if (state.partial <= 0) state.partial = 1;
    if (length < -1) length = -1;
    if (state.announced < -1) state.announced = -1;
    const std::string field(reinterpret_cast<const char*>(data), size);
    // A value no valid answer can produce, so the switch can tell whether the judgement wrote a
    // complete length. Only Append and Whole may do so.
    int64_t complete = -7;
    const ResumeVerdict verdict = engine::network::judgeResumedAnswer(status, field, length, state, &complete);
    ContentRange range;
    const bool parsed = engine::network::parseContentRange(field, range);
    // The checks run one way: each verdict must meet its conditions, but a stricter verdict than
    // expected is not reported in every case.
    switch (verdict) {
    // With 100 bytes on disk, status 206 and "bytes 100-199/200", appending is right if the limit
    // is at least 200, the announced length is unknown or 200, and Content-Length is unknown or
    // 100.
    case ResumeVerdict::Append:
        if (status != 206 || !parsed || range.first != state.partial || range.last + 1 != range.complete ||
            complete != range.complete || uint64_t(complete) > state.maxFile ||
            (state.announced >= 0 && complete != state.announced) ||
            (length >= 0 && length != complete - state.partial))
            __builtin_trap();
        break;
    case ResumeVerdict::Whole:
        if (status != 416 || !parsed || range.first != -1 || complete != state.partial ||
            uint64_t(complete) > state.maxFile || (state.announced >= 0 && complete != state.announced))
            __builtin_trap();
        break;
    case ResumeVerdict::Fresh:
        if (status == 206 || status == 416 || status >= 400 || complete != -7) __builtin_trap();
        break;
    case ResumeVerdict::Restart:
        if (status != 416 || complete != -7) __builtin_trap();
        break;
    case ResumeVerdict::Refuse:
        if (status != 206 || complete != -7) __builtin_trap();
        break;
    case ResumeVerdict::TooLarge:
        if (complete != -7) __builtin_trap();
        break;
    case ResumeVerdict::Failed:
        if (status < 400 || status == 416) __builtin_trap();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) checkReader(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    else checkJudgement(data + 1, size - 1);
    return 0;
}
