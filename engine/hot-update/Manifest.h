#pragma once
// The model of one hot-update manifest: a JSON document naming a version, the
// URLs of a newer version file and manifest, the package URL and every asset.
// The parsed document is kept and written back, so keys we do not read
// survive a load and save. Paths from a manifest stay inside its root: an
// asset path or search path that is absolute, has a ".." segment, holds a NUL
// or is empty leaves the manifest not loaded (one log line). A backslash is
// an ordinary name character. See README.md.
// Threads: engine thread only.

#include "engine/foundation/Ref.h"
#include "engine/hot-update/ManifestAsset.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class FileUtils;
}

namespace engine::extension {

struct DownloadUnit {
    std::string srcUrl;
    std::string storagePath;
    std::string customId;
    double size = 0;
};
using DownloadUnits = std::unordered_map<std::string, DownloadUnit>;

// Positive when a is newer than b, 0 when equal, negative when older.
using VersionCompareHandle = std::function<int(const std::string& a, const std::string& b)>;

class Manifest : public Ref {
public:
    enum class DiffType { ADDED = 0, DELETED = 1, MODIFIED = 2 };
    struct AssetDiff {
        ManifestAsset asset;
        DiffType type;
    };

    // Manifest files above this size are refused.
    static constexpr int64_t kMaxManifestBytes = int64_t(64) << 20;

    explicit Manifest(const std::string& manifestUrl = "");
    Manifest(const std::string& content, const std::string& manifestRoot);
    ~Manifest() override;

    void parseFile(const std::string& manifestUrl);
    void parseJSONString(const std::string& content, const std::string& manifestRoot);
    void parseVersion(const std::string& versionUrl);

    // What the last parseFile or parseVersion found of its file: none there,
    // a file that could not be read (a failed look, open or read: it may be
    // there whole, so nothing may be decided on it), or one read (loaded or
    // not, by its content).
    enum class FileRead { Absent, Unreadable, Read };
    FileRead lastFileRead() const { return _fileRead; }

    bool isVersionLoaded() const { return _versionLoaded; }
    bool isLoaded() const { return _loaded; }
    bool isUpdating() const { return _updating; }

    const std::string& getPackageUrl() const { return _packageUrl; }
    const std::string& getManifestFileUrl() const { return _remoteManifestUrl; }
    const std::string& getVersionFileUrl() const { return _remoteVersionUrl; }
    const std::string& getVersion() const { return _version; }
    const std::string& getManifestRoot() const { return _manifestRoot; }
    void setManifestRoot(const std::string& root) { _manifestRoot = root; }
    const std::unordered_map<std::string, ManifestAsset>& getAssets() const { return _assets; }

    std::vector<std::string> getSearchPaths() const;
    void prependSearchPaths();

    static int compareVersions(const std::string& a, const std::string& b);
    bool versionGreater(const Manifest* other, const VersionCompareHandle& handle) const;
    bool versionGreaterOrEquals(const Manifest* other, const VersionCompareHandle& handle) const;
    bool versionEquals(const Manifest* other) const;

    std::unordered_map<std::string, AssetDiff> computeDiff(const Manifest* other) const;
    void collectResumeAssets(DownloadUnits* units) const;

    void setUpdating(bool isUpdating);
    void setAssetDownloadState(const std::string& key, ManifestAsset::DownloadState state);
    // Atomic (temporary file, flush, rename); false when nothing was saved.
    bool saveToFile(const std::string& path) const;

    // The containment rule of asset paths, search paths and archive entries:
    // relative, no ".." segment ('/' separates), no NUL, not empty.
    static bool isContainedPath(const std::string& path);

private:
    void clear();
    bool loadJson(const std::string& url);
    void loadVersion();
    void loadManifest();
    bool pathsContained() const;
    void indexAssets();

    bool _versionLoaded = false;
    bool _loaded = false;
    bool _updating = false;
    FileRead _fileRead = FileRead::Absent;
    FileUtils* _fileUtils = nullptr;
    std::string _manifestRoot;
    std::string _packageUrl;
    std::string _remoteManifestUrl;
    std::string _remoteVersionUrl;
    std::string _version;
    std::vector<std::string> _groups;
    std::unordered_map<std::string, std::string> _groupVer;
    std::string _engineVer;
    std::unordered_map<std::string, ManifestAsset> _assets;
    std::vector<std::string> _searchPaths;
    rapidjson::Document _json;
    // Asset key to its object in _json (the first member of that name), so a
    // state change is not a linear member search.
    std::unordered_map<std::string, rapidjson::Value*> _assetJson;
};

} // namespace engine::extension
