// libFuzzer target: the undoing of a response body's content codings
// (engine/network/ContentDecoding.h), under ASan and UBSan. The first byte
// picks the codings named, the second the size of the pieces the body comes
// in; the rest is the body. Read whole and read in pieces, a body gives the
// same bytes and the same verdict, and no more than the output allows. With
// the first byte's top bit set the rest is first made a gzip or deflate
// stream here, then cut where the third byte says: the whole stream decodes
// to the rest exactly, a cut one is refused (unless nothing is left: a body
// of no bytes is empty whatever its coding).
#include <cstddef>
#include <cstdint>
#include <string>

#include <zlib.h>

#include "engine/network/ContentDecoding.h"

using engine::network::ContentDecoder;

namespace {

constexpr size_t kMostOut = 1 << 20;

struct Collect final : ContentDecoder::Output {
    bool take(const char* data, size_t size) override {
        if (bytes.size() + size > kMostOut) {
            full = true;
            return false;
        }
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
    bool full = false;
};

struct Verdict {
    bool ok;
    bool full;
    std::string bytes;
};

Verdict decode(const char* codings, const std::string& body, size_t piece) {
    ContentDecoder decoder;
    decoder.addField(codings);
    Collect out;
    bool ok = true;
    for (size_t at = 0; ok && at < body.size(); at += piece) ok = decoder.write(body.data() + at, std::min(piece, body.size() - at), out);
    if (ok) ok = decoder.finish(out);
    return {ok, out.full, ok ? out.bytes : std::string()};
}

std::string compress(const std::string& data, int windowBits) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out(deflateBound(&z, uLong(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static const char* const kCodings[] = {"gzip", "deflate", "br", "zstd", "gzip, deflate", "x-gzip, identity",
                                           "deflate, gzip", "zstd, br", "compress", ""};
    const char* codings = kCodings[(data[0] & 0x7f) % (sizeof kCodings / sizeof kCodings[0])];
    const size_t piece = data[1] ? data[1] : 1;
    std::string body(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (data[0] & 0x80) {
        // A stream made here, whole or cut.
        const bool gzip = data[0] & 1;
        const std::string plain = body;
        body = compress(plain, gzip ? MAX_WBITS + 16 : MAX_WBITS);
        codings = gzip ? "gzip" : "deflate";
        const size_t cut = data[2] % (body.size() + 1);
        const bool whole = cut == 0;
        if (!whole) body.resize(body.size() - cut);
        const Verdict verdict = decode(codings, body, piece);
        if (whole && (!verdict.ok || verdict.bytes != plain)) __builtin_trap();
        // A body cut to nothing is an empty body (a choice); any other cut
        // stream is refused.
        if (!whole && !body.empty() && verdict.ok) __builtin_trap();
        return 0;
    }
    const Verdict once = decode(codings, body, body.size() + 1);
    const Verdict pieces = decode(codings, body, piece);
    if (once.ok != pieces.ok || once.bytes != pieces.bytes || once.full != pieces.full) __builtin_trap();
    if (once.bytes.size() > kMostOut) __builtin_trap();
    return 0;
}
