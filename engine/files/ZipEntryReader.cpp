/*
 * Extracts one named entry of a zip archive on disk into a single heap buffer through minizip. The
 * order of calls matters, as minizip works on a current entry: locate it, check its declared size
 * against the cap, open it, read it in a loop, then close it to verify the content. Scoped owners
 * hold the archive and the buffer, so an early return releases whatever was acquired.
 */
#include "engine/files/ZipEntryReader.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <minizip/unzip.h>

#include "engine/foundation/Log.h"

namespace engine::ZipEntryReader {

namespace {

struct CloseArchive {
    void operator()(void* zip) const { unzClose(zip); }
};

// Pairs with the malloc in read; unique_ptr's default deleter would call delete.
struct Free {
    void operator()(unsigned char* p) const { std::free(p); }
};

} // namespace

unsigned char* read(const std::string& archivePath, const std::string& entryName, int64_t* size)
{
    // Cleared first, so that each failure below leaves 0 behind.
    if (size)
        *size = 0;
    FAIL_IF(archivePath.empty(), nullptr, "no archive path");
    std::unique_ptr<void, CloseArchive> zip(unzOpen64(archivePath.c_str()));
    FAIL_IF(!zip, nullptr, "cannot open zip %s", archivePath.c_str());
    FAIL_IF(unzLocateFile(zip.get(), entryName.c_str(), 1) != UNZ_OK, nullptr, "no entry %s in %s",
            entryName.c_str(), archivePath.c_str());
    unz_file_info64 info{};
    FAIL_IF(unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK, nullptr,
            "cannot read the header of %s", entryName.c_str());
    uint64_t expected = info.uncompressed_size;
    FAIL_IF(expected > kMaxEntrySize, nullptr, "entry %s too large: %llu bytes", entryName.c_str(),
            static_cast<unsigned long long>(expected));
    FAIL_IF(unzOpenCurrentFile(zip.get()) != UNZ_OK, nullptr, "cannot open entry %s", entryName.c_str());

    // An empty entry still gets one byte, so it returns a non-null pointer with size 0, and null
    // keeps meaning failure.
    std::unique_ptr<unsigned char, Free> bytes(static_cast<unsigned char*>(std::malloc(std::max<uint64_t>(expected, 1))));
    FAIL_IF(!bytes, nullptr, "out of memory for entry %s", entryName.c_str());
    uint64_t got = 0;
    // Starts positive to enter the loop; 0 at the end of the data or a negative error code then
    // ends it with got short.
    int result = 1;
    while (got < expected && result > 0) {
        unsigned chunk = static_cast<unsigned>(std::min<uint64_t>(expected - got, 1u << 30));
        result = unzReadCurrentFile(zip.get(), bytes.get() + got, chunk);
        if (result > 0)
            got += static_cast<uint64_t>(result);
    }
    // Closing the entry after a full read is what checks the CRC.
    int closed = unzCloseCurrentFile(zip.get());
    FAIL_IF(got != expected, nullptr, "entry %s truncated: %llu of %llu bytes", entryName.c_str(),
            static_cast<unsigned long long>(got), static_cast<unsigned long long>(expected));
    FAIL_IF(closed != UNZ_OK, nullptr, "entry %s is corrupt (error %d)", entryName.c_str(), closed);
    if (size)
        *size = static_cast<int64_t>(expected);
    return bytes.release();
}

} // namespace engine::ZipEntryReader
