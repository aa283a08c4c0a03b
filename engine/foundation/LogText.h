#pragma once
// Text from scripts or files echoed in a log or error line, kept short: a
// game may hand a function megabytes of text, and every failing call would
// echo all of it. Any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

inline constexpr size_t kLogTextMaxBytes = 256;

// The text when it fits in maxBytes; otherwise its longest start of whole
// UTF-8 characters within maxBytes, followed by "…". Bytes that are not
// valid UTF-8 count as characters of one byte.
std::string clipForLog(std::string_view text, size_t maxBytes = kLogTextMaxBytes);

// A URL as a log or error line may show it: without the user information of
// its authority (a password can sit there) and with its query, which often
// carries tokens, shortened to "?…"; then clipped as above. The fragment
// goes too: it follows the query and can carry tokens as well.
std::string urlForLog(std::string_view url, size_t maxBytes = kLogTextMaxBytes);

} // namespace engine
