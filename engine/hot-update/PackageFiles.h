#pragma once
// File work of the hot update that runs off the engine thread: extracting a
// downloaded archive next to itself and digesting a downloaded file.
// Threads: any thread; each call touches only the files it is given.

#include <cstdint>
#include <string>

namespace engine::extension {

// Extracts the zip archive at zipPath into the folder that holds it. Refused
// (false, one log line) when an entry name is absolute, has a ".." segment,
// holds a NUL or is 512 bytes or longer; when an entry writes more or fewer
// bytes than it declares; when the bytes written pass maxTotalBytes; or when
// any file operation fails. A backslash in a name is an ordinary character.
// Entries already extracted stay when a later one fails.
bool unzipPackage(const std::string& zipPath, uint64_t maxTotalBytes);

// The lower-case hexadecimal MD5 of a file; empty when it cannot be read.
std::string md5OfFile(const std::string& path);

// True when text is 32 hexadecimal digits (either case).
bool isMd5Text(const std::string& text);

} // namespace engine::extension
