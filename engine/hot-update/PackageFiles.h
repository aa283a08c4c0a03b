#pragma once
// File work of the hot update that runs off the engine thread: extracting a
// downloaded archive next to itself and digesting a downloaded file.
// Threads: any thread; each call touches only the files it is given.

#include <cstdint>
#include <string>

namespace engine::extension {

struct ArchiveLimits {
    uint64_t maxBytes = uint64_t(2) << 30; // bytes all entries may declare and write
    uint64_t maxEntries = 65535;           // entries, folders included
};

// Extracts the zip archive at zipPath into the folder that holds it, which
// lies at or below rootPath. The archive's directory is checked whole before
// anything is written: refused (false, one log line) when it has more
// entries than limits.maxEntries, when the sizes the entries declare pass
// limits.maxBytes, or when an entry name is absolute, has a ".." segment,
// holds a NUL or is 512 bytes or longer. Entries are then written into
// stagingPath (made anew) and refused when one writes more or fewer bytes
// than it declares (stopped as soon as it passes) or fails its CRC. Only an
// archive read whole is moved into place; the staging folder is removed in
// every case, so a refused archive leaves nothing. No link below rootPath is
// followed: a link or file in an entry's way is replaced, a folder in a
// file's way is replaced when empty and refuses the archive otherwise. A
// backslash in a name is an ordinary character.
bool unzipPackage(const std::string& zipPath, const std::string& rootPath, const std::string& stagingPath,
                  const ArchiveLimits& limits);

// The lower-case hexadecimal MD5 of a file; empty when it cannot be read whole.
std::string md5OfFile(const std::string& path);

// True when text is 32 hexadecimal digits (either case).
bool isMd5Text(const std::string& text);

} // namespace engine::extension
