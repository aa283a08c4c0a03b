#pragma once
// Reads one entry of a zip archive whole. Any thread.

#include <cstdint>
#include <string>

namespace engine::ZipEntryReader {

// Entries larger than this are refused rather than allocated.
constexpr uint64_t kMaxEntrySize = 512ull << 20;

// The entry's bytes in a malloc'd buffer the caller frees, its size in *size.
// The entry name is matched case-sensitively. A missing archive or entry, a
// short read or a CRC mismatch gives null and 0: a damaged entry is never
// handed out as data.
unsigned char* read(const std::string& archivePath, const std::string& entryName, int64_t* size);

} // namespace engine::ZipEntryReader
