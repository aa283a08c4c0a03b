#include "engine/foundation/Inflate.h"

#include "engine/foundation/Log.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace engine {

namespace {

// 15 window bits plus 32: zlib or gzip header, detected automatically.
constexpr int kAutoHeaderWindowBits = 15 + 32;
constexpr size_t kMaxDeflateRatio = 1032;

// Frees the buffer and ends the stream on every failure path.
int failInflate(z_stream& stream, unsigned char* buffer, int status) {
    inflateEnd(&stream);
    free(buffer);
    return status;
}

} // namespace

size_t maxInflatedSize(size_t compressedLength) {
    if (compressedLength > SIZE_MAX / kMaxDeflateRatio) return SIZE_MAX;
    return compressedLength * kMaxDeflateRatio;
}

bool hasGzipMagic(const unsigned char* bytes, size_t length) {
    return length >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

int inflateGrowing(const unsigned char* in, size_t inLength, unsigned char** out,
                   size_t* outLength, size_t sizeHint, size_t maxOutput) {
    *out = nullptr;
    *outLength = 0;
    FAIL_IF(in == nullptr && inLength > 0, Z_STREAM_ERROR, "null input");

    size_t size = std::max<size_t>(1, std::min(sizeHint, maxOutput));
    auto* buffer = static_cast<unsigned char*>(malloc(size));
    FAIL_IF(buffer == nullptr, Z_MEM_ERROR, "cannot allocate %zu bytes", size);

    z_stream stream{};
    int status = inflateInit2_(&stream, kAutoHeaderWindowBits, ZLIB_VERSION, int(sizeof(z_stream)));
    if (status != Z_OK) free(buffer);
    FAIL_IF(status != Z_OK, status, "inflateInit2 failed: %d", status);

    // zlib counts in 32 bits; feed larger inputs and outputs in slices.
    stream.next_in = const_cast<Bytef*>(in);
    size_t inLeft = inLength;
    size_t produced = 0;
    const bool gzip = hasGzipMagic(in, inLength);
    auto refill = [&] {
        if (stream.avail_in == 0 && inLeft > 0) {
            stream.avail_in = uInt(std::min<size_t>(inLeft, UINT_MAX));
            inLeft -= stream.avail_in;
        }
    };
    for (;;) {
        refill();
        stream.next_out = buffer + produced;
        stream.avail_out = uInt(std::min<size_t>(size - produced, UINT_MAX));
        const uInt outBefore = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        produced += outBefore - stream.avail_out;

        if (status == Z_STREAM_END) {
            // Concatenated gzip members are one gzip stream: inflate the next
            // member too. Anything else after the end is ignored, as before.
            refill();
            if (!gzip || !hasGzipMagic(stream.next_in, stream.avail_in)) break;
            status = inflateReset(&stream);
            FAIL_IF(status != Z_OK, failInflate(stream, buffer, status), "inflateReset failed: %d", status);
            continue;
        }
        FAIL_IF(status == Z_NEED_DICT, failInflate(stream, buffer, Z_DATA_ERROR),
                "stream needs a preset dictionary");
        FAIL_IF(status != Z_OK && status != Z_BUF_ERROR, failInflate(stream, buffer, status),
                "inflate failed: %d", status);
        if (stream.avail_out > 0) {
            // Output space is left, so zlib stopped for want of input: when
            // there is none, the stream was cut short and can never end.
            FAIL_IF(stream.avail_in == 0 && inLeft == 0, failInflate(stream, buffer, Z_DATA_ERROR),
                    "input ends before the compressed stream (%zu bytes out)", produced);
            FAIL_IF(status == Z_BUF_ERROR && stream.avail_in > 0, failInflate(stream, buffer, Z_DATA_ERROR),
                    "inflate made no progress");
            continue;
        }
        if (produced < size) continue; // the next 4 GiB slice of the buffer
        FAIL_IF(size >= maxOutput, failInflate(stream, buffer, Z_BUF_ERROR),
                "output passes the cap of %zu bytes", maxOutput);
        const size_t grown = size > maxOutput / 2 ? maxOutput : size * 2;
        auto* bigger = static_cast<unsigned char*>(realloc(buffer, grown));
        FAIL_IF(bigger == nullptr, failInflate(stream, buffer, Z_MEM_ERROR), "cannot grow to %zu bytes", grown);
        buffer = bigger;
        size = grown;
    }

    inflateEnd(&stream);
    *out = buffer;
    *outLength = produced;
    return Z_OK;
}

size_t inflateWithHint(const unsigned char* in, size_t inLength, unsigned char** out,
                       size_t sizeHint, size_t maxOutput) {
    size_t length = 0;
    if (inflateGrowing(in, inLength, out, &length, sizeHint, maxOutput) != Z_OK) return 0;
    return length;
}

size_t inflateToBuffer(const unsigned char* in, size_t inLength, unsigned char** out, size_t maxOutput) {
    return inflateWithHint(in, inLength, out, kInflateInitialSize, maxOutput);
}

} // namespace engine
