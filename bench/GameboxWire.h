#pragma once
// The game-box wire done with zlib alone, for the benchmarks: gzip of a text
// with the codec's parameters, the inflate of a body, and a reply body made
// from a value (the numbers of one unbroken Base64 line shifted by the key
// table, gzipped), as the platform sends it. Header only.

#include "platform/foundation/Value.h"
#include "sdk/gamebox/net/DecodeGzipBase64.h"

#include <zlib.h>

#include <string>

namespace bench {

// Gzip (window bits 31, default level, memory level 8, default strategy).
inline std::string gzipText(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The bytes of a gzip or zlib body.
inline std::string inflateAll(const std::string& body) {
    std::string out(body.size() * 16 + 1024, '\0');
    z_stream z{};
    inflateInit2(&z, 47);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + z.total_out);
        z.avail_out = uInt(out.size() - z.total_out);
        int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) break;
        if (status != Z_OK && status != Z_BUF_ERROR) break;
        out.resize(out.size() * 2);
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// A reply body of `value`: the request's numbers without the line breaks'
// two units, made by shifting one unbroken Base64 line with the key table.
inline std::string encodedReply(const platform::Value& value) {
    using sdk::gamebox::DecodeGzipBase64;
    std::string base64 = DecodeGzipBase64::base64Lines(value.toJson());
    std::string line;
    for (char c : base64)
        if (c != '\r' && c != '\n') line.push_back(c);
    auto table = DecodeGzipBase64::getArray();
    std::string text = "x";
    for (size_t i = 0; i < line.size(); ++i) {
        if (i) text += '_';
        text += std::to_string(unsigned(static_cast<unsigned char>(line[i])) +
                               unsigned(static_cast<unsigned char>(table[i % 64][0])));
    }
    return gzipText(text + "y");
}

} // namespace bench
