#pragma once
// The game-box body codec. A request body is gzip of "x", the numbers
// N1_N2_…_Nn, "y", where Nk is the k-th UTF-16 unit of the Base64 text of
// the compact JSON (64-character lines joined by CR LF) plus the key unit of
// table entry k modulo 64. A reply body is the same with one unbroken
// Base64 line; rez_decodingJSON reads replies that are gzip of plain JSON.
//
// Settings:
//   GAMEBOX_CODEC_KEY_FILE   a file of the 64 one-character entries of the
//                            key table (UTF-8, one line); the default is the
//                            documented test table of tests/servers/
//                            codec_key.txt. The table is never logged. A
//                            file that cannot be read is read again at the
//                            next body; until then every body fails (none
//                            is coded with another table).
//   GAMEBOX_REPLY_MAX_MB     the most a reply may inflate to, 1 to 1024 MiB
//                            (default 16); more fails as corrupt data does.
//
// Every failure gives nothing; a reply that does not decode logs the one
// line "JSON序列化失败----<reason>".
//
// Any thread (the settings are read once, under a lock).

#include "platform/foundation/Value.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

class DecodeGzipBase64 {
public:
    // The request body of a dictionary or array, or nothing.
    static std::optional<std::string> codingJSON(const platform::Value& value);
    // The object or array of an encoded reply body, or nothing.
    static std::optional<platform::Value> decodingJSON(const std::string& body);
    // The object or array of a body that is gzip (or zlib) of plain JSON.
    static std::optional<platform::Value> rez_decodingJSON(const std::string& body);

    // One text per UTF-16 unit of a UTF-8 text (each as UTF-8; a lone
    // surrogate of a split pair as its three-byte form).
    static std::vector<std::string> getArrayFromStr(const std::string& text);
    // The key table's 64 entries.
    static std::vector<std::string> getArray();

    // Settings, for tests and the application: an empty table path goes
    // back to the default table; false (table unchanged) for a file that is
    // not 64 BMP characters.
    static bool loadKeyTable(const std::string& path);
    static void setMaxReplyBytes(size_t bytes);
    static size_t maxReplyBytes();

    // The layers alone (for tests and benchmarks).
    static std::string base64Lines(const std::string& bytes);             // 64 columns, CR LF
    static std::optional<std::string> base64Strict(const std::string& text); // no foreign character
    static std::optional<std::u16string> utf16(const std::string& utf8);   // nothing for invalid UTF-8
};

} // namespace sdk::gamebox
