// Hot-update manifests from the network: parsing, the containment of every
// path they name, diff, resume units, state edits and version comparison.
#include "engine/hot-update/Manifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using engine::extension::DownloadUnits;
using engine::extension::Manifest;
using engine::extension::ManifestAsset;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The rule itself on the raw bytes: anything it accepts stays below a root.
    if (Manifest::isContainedPath(text)) {
        if (text.empty() || text[0] == '/' || text.find('\0') != std::string::npos) std::abort();
        if (text == ".." || text.rfind("../", 0) == 0 || text.find("/../") != std::string::npos ||
            (text.size() >= 3 && text.compare(text.size() - 3, 3, "/..") == 0))
            std::abort();
    }
    auto* m = new Manifest(text, "/root/");
    if (m->isLoaded()) {
        for (const auto& [key, asset] : m->getAssets())
            if (!Manifest::isContainedPath(asset.path)) std::abort();
        for (const std::string& p : m->getSearchPaths())
            if (p.rfind("/root/", 0) != 0 || p.find("/../") != std::string::npos) std::abort();
        auto* other = new Manifest("{\"version\":\"1.0\",\"assets\":{\"a\":{\"md5\":\"x\"}}}", "/root/");
        (void)m->computeDiff(other);
        (void)other->computeDiff(m);
        (void)Manifest::compareVersions(m->getVersion(), other->getVersion());
        (void)m->versionEquals(other);
        other->release();
        DownloadUnits units;
        for (const auto& [key, asset] : m->getAssets())
            m->setAssetDownloadState(key, ManifestAsset::NOT_STARTED);
        m->setUpdating(true);
        m->collectResumeAssets(&units);
        if (units.size() != m->getAssets().size()) std::abort();
    }
    m->release();
    return 0;
}
