#pragma once
// One asset of a hot-update manifest as the manifest gives it (header only:
// the script-value conversions read it too). Behaviour: Manifest.h.
// Threads: a plain value; any thread.

#include <cstdint>
#include <string>

namespace engine::extension {

struct ManifestAsset {
    enum DownloadState : int32_t { NOT_STARTED = 0, DOWNLOADING = 1, DOWNLOADED = 2, NOT_MARKED = 3 };

    std::string md5;
    std::string path;
    bool compressed = false;
    // A double: a float loses whole bytes above 16 MiB.
    double size = 0;
    int32_t downloadState = 0;
};

} // namespace engine::extension
