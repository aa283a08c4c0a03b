// Reply bodies of the game-box platform through both decoders: any bytes
// give a dictionary or array, or nothing; a value that decodes encodes
// again into a body that decodes to the same value when its JSON is one
// Base64 line long.
#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using platform::Value;
using sdk::gamebox::DecodeGzipBase64;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DecodeGzipBase64::setMaxReplyBytes(size_t(1) << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (auto decoded : {DecodeGzipBase64::decodingJSON(body), DecodeGzipBase64::rez_decodingJSON(body)}) {
        if (!decoded) continue;
        if (decoded->type() != Value::Type::Dictionary && decoded->type() != Value::Type::Array) std::abort();
        auto again = DecodeGzipBase64::codingJSON(*decoded);
        if (!again) continue; // a value JSON cannot carry (a non-finite number) fails to encode
        if (decoded->toJson().size() <= 48 && DecodeGzipBase64::decodingJSON(*again) != decoded) std::abort();
    }
    return 0;
}
