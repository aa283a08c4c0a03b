/*
 * Hashes the text with OpenSSL's EVP calls and spells the digest in hexadecimal with the digit set
 * the caller chose.
 */
#include "platform/foundation/Md5.h"

#include "engine/foundation/Log.h"

#include <openssl/evp.h>

#include <memory>

namespace platform {

std::string md5Hex(std::string_view text, HexCase hexCase) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The chain stops at the first failing step, so a null context is never used and `length`
    // counts only once the final step has set it.
    FAIL_IF(!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1
                || EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1
                || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1,
            {}, "the MD5 digest failed");
    const char* digits = hexCase == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x3f becomes "3", then "f".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0xF];
    }
    return hex;
}

} // namespace platform
