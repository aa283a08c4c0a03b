#pragma once
// Inflating zlib and gzip data (header detected automatically) into a buffer
// that grows as output arrives. Any thread; no shared state.
//
// The input is untrusted: output stops at a cap, and a stream that ends
// before its end marker fails as soon as the input runs out. Gzip members
// that follow one another are inflated in turn, as one stream; other bytes
// after the end of the stream are ignored.

#include <cstddef>

namespace engine {

// Default output cap of every inflate call.
inline constexpr size_t kInflateOutputCap = size_t(256) << 20;
// First output size of inflateToBuffer; the buffer doubles from there.
inline constexpr size_t kInflateInitialSize = 262144;

// Inflates `in` into a malloc'd buffer stored in `*out`; the caller frees it
// with free(). Returns the output length, or 0 with `*out` null on failure.
size_t inflateToBuffer(const unsigned char* in, size_t inLength, unsigned char** out,
                       size_t maxOutput = kInflateOutputCap);

// The same with a caller-chosen first output size.
size_t inflateWithHint(const unsigned char* in, size_t inLength, unsigned char** out,
                       size_t sizeHint, size_t maxOutput = kInflateOutputCap);

// The working routine. Returns a zlib status: Z_OK on success with `*out`
// (malloc'd) and `*outLength` set; otherwise `*out` is null and
// `*outLength` 0. Failures as zlib's own uncompress() reports them:
// Z_DATA_ERROR for corrupt or truncated input or a preset dictionary,
// Z_BUF_ERROR when the output would pass `maxOutput`, Z_MEM_ERROR when an
// allocation fails.
int inflateGrowing(const unsigned char* in, size_t inLength, unsigned char** out,
                   size_t* outLength, size_t sizeHint, size_t maxOutput = kInflateOutputCap);

// True when the data starts with the gzip magic bytes 1F 8B.
bool hasGzipMagic(const unsigned char* bytes, size_t length);

// The most output a deflate stream of `compressedLength` bytes can produce
// (deflate expands at most 1032:1), for checking sizes claimed by headers.
size_t maxInflatedSize(size_t compressedLength);

} // namespace engine
