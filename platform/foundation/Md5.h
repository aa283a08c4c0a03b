#pragma once
// MD5 digest of a text's bytes as 32 hexadecimal digits. Used for the SDK
// request signatures and window keys, which peers compare as text; not for
// any security decision of our own. Any thread.

#include <string_view>
#include <string>

namespace platform {

enum class HexCase { Lower, Upper };

// Digest of every byte of `text` (a zero byte included). Empty on a failure
// of the crypto library, which is logged.
std::string md5Hex(std::string_view text, HexCase hexCase = HexCase::Lower);

} // namespace platform
