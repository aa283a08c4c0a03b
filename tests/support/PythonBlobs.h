#pragma once
// Test fixtures made by Debian's Python at test time: the script's `emit(b)`
// calls write blobs to stdout, each as an 8-byte little-endian length and the
// bytes; pythonBlobs returns them in order (empty when Python fails).

#include "tests/support/Spawn.h"

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

inline std::vector<Bytes> pythonBlobs(const std::string& body) {
    char path[] = "/tmp/python-blobs-XXXXXX.py";
    const int fd = mkstemps(path, 3);
    if (fd < 0) return {};
    const std::string script = "import sys, struct, random, gzip, zlib\n"
                               "def emit(b):\n"
                               "    sys.stdout.buffer.write(struct.pack('<Q', len(b)) + b)\n" +
                               body;
    const bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
    close(fd);
    std::vector<Bytes> blobs;
    if (written) {
        const std::string out = spawn({"/usr/bin/python3", path}).out;
        uint64_t length = 0;
        for (size_t at = 0; at + sizeof length <= out.size();) {
            std::memcpy(&length, out.data() + at, sizeof length);
            at += sizeof length;
            if (length > out.size() - at) break;
            blobs.emplace_back(out.begin() + long(at), out.begin() + long(at + length));
            at += length;
        }
    }
    unlink(path);
    return blobs;
}

} // namespace testsupport
