/*
 * Turns a hot-update manifest, read from a file or given as text, into a JSON document plus typed
 * fields, and answers what differs between two manifests and what is still to download. A full
 * load parses the document, indexes its assets, checks that the paths stay inside the root, and
 * only then fills the fields; a version load takes the version fields alone and skips the path
 * check. The document stays in memory beside the fields, and saving writes the document only. A
 * change that must survive a restart therefore has to reach both, as the two setters near the end
 * do.
 */
#include "engine/hot-update/Manifest.h"

#include "engine/files/FileUtils.h"
#include "engine/files/ResizableBuffer.h"
#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>


#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>

namespace engine::extension {

namespace {

const char* kKeyPackageUrl = "packageUrl";
const char* kKeyManifestUrl = "remoteManifestUrl";
const char* kKeyVersionUrl = "remoteVersionUrl";
const char* kKeyVersion = "version";
const char* kKeyGroupVersions = "groupVersions";
const char* kKeyEngineVersion = "engineVersion";
const char* kKeyUpdating = "updating";
const char* kKeyAssets = "assets";
const char* kKeySearchPaths = "searchPaths";
const char* kKeyMd5 = "md5";
const char* kKeyPath = "path";
const char* kKeyCompressed = "compressed";
const char* kKeySize = "size";
const char* kKeyDownloadState = "downloadState";

// The folder part up to and including the last separator: "a/b/x.manifest" gives "a/b/". A bare
// file name has no folder, so the previous root stands. A backslash counts as a separator here,
// though not in asset paths.
std::string rootOf(const std::string& path, const std::string& previous) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? previous : path.substr(0, slash + 1);
}

// Leaves *out alone when the key is missing or not a string, so callers set the fallback first.
// obj must be a JSON object. The length is passed along, so a NUL inside the string is kept and
// isContainedPath can refuse it.
void readString(const rapidjson::Value& obj, const char* key, std::string* out) {
    auto it = obj.FindMember(key);
    if (it != obj.MemberEnd() && it->value.IsString())
        out->assign(it->value.GetString(), it->value.GetStringLength());
}

std::string stringOf(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// Wrongly typed members are passed over and keep their defaults. A value that is not an object
// still yields an asset, with the key as its path and NOT_MARKED as its state. A size beyond the
// int range, such as 3000000000, fails IsInt and is not taken.
ManifestAsset parseAsset(const std::string& key, const rapidjson::Value& json) {
    ManifestAsset asset;
    asset.path = key;
    asset.downloadState = ManifestAsset::NOT_MARKED;
    if (!json.IsObject()) return asset;
    readString(json, kKeyMd5, &asset.md5);
    readString(json, kKeyPath, &asset.path);
    auto it = json.FindMember(kKeyCompressed);
    if (it != json.MemberEnd() && it->value.IsBool()) asset.compressed = it->value.GetBool();
    it = json.FindMember(kKeySize);
    if (it != json.MemberEnd() && it->value.IsInt()) asset.size = it->value.GetInt();
    it = json.FindMember(kKeyDownloadState);
    if (it != json.MemberEnd() && it->value.IsInt()) asset.downloadState = it->value.GetInt();
    return asset;
}

// Empty stays empty, so an empty search path joined to the root gives the root itself and not the
// root with a second slash.
std::string withSlash(const std::string& p) { return (!p.empty() && p.back() != '/') ? p + "/" : p; }

// One "%d" of the scan "%d.%d.%d.%d", saturating instead of overflowing.
// 1: converted; 0: no number here; -1: input ended before a number.
int scanNumber(const char*& p, int* out) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) return -1;
    const char* q = p;
    bool negative = false;
    // A sign must be followed directly by a digit; a lone "-" converts nothing and returns 0.
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*q))) return 0;
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
        // Once value passes 2147483648 further digits are consumed but not added, so it stays far
        // below the long long limit. "99999999999" stops at 9999999999 and is clamped to INT_MAX
        // below, while "-2147483648" still comes out exactly.
        if (value <= (long long)INT_MAX + 1) value = value * 10 + (*q - '0');
        ++q;
    }
    if (negative) value = -value;
    *out = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : int(value);
    p = q;
    return 1;
}

// The conversion count of sscanf(s, "%d.%d.%d.%d"): -1 when the input ends
// before the first conversion.
int scanVersion(const std::string& s, int out[4]) {
    const char* p = s.c_str();
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The dot must follow the number directly. "1.2-rc" stops here with 2, and the slots
            // not reached keep what the caller put in them.
            if (*p != '.') return count;
            ++p;
        }
        int r = scanNumber(p, &out[i]);
        if (r == 1) {
            ++count;
            continue;
        }
        // Running out of input counts as -1 only before the first number: "" gives -1, "beta"
        // gives 0, "1." gives 1.
        return (r == -1 && count == 0) ? -1 : count;
    }
    return count;
}

} // namespace

// An empty URL gives a manifest with nothing loaded, ready for a later parse call. A constructor
// cannot report failure, so callers ask isLoaded().
Manifest::Manifest(const std::string& manifestUrl) : _fileUtils(FileUtils::getInstance()) {
    if (!manifestUrl.empty()) parseFile(manifestUrl);
}

Manifest::Manifest(const std::string& content, const std::string& manifestRoot)
    : _fileUtils(FileUtils::getInstance()) {
    if (!content.empty()) parseJSONString(content, manifestRoot);
}

Manifest::~Manifest() = default;

bool Manifest::isContainedPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
    size_t start = 0;
    // The bound includes path.size() so that the empty segment after a trailing slash is visited
    // too; compare() accepts that position but throws beyond it. Only a segment that is exactly
    // ".." is refused: "a/../b" fails, "a/..b" passes.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// Empties the fields according to what was loaded: a version load never filled the assets or
// search paths. _manifestRoot is kept, because rootOf falls back on it for a URL without a folder.
void Manifest::clear() {
    if (_versionLoaded || _loaded) {
        _groups.clear();
        _groupVer.clear();
        _remoteManifestUrl.clear();
        _remoteVersionUrl.clear();
        _version.clear();
        _engineVer.clear();
        _versionLoaded = false;
    }
    if (_loaded) {
        _assets.clear();
        _searchPaths.clear();
        _loaded = false;
    }
}

// True means the file was read, not that it held usable JSON: an empty file returns true with a
// null document. Callers therefore test _json.IsObject() and not this result.
bool Manifest::loadJson(const std::string& url) {
    clear();
    // What an earlier file held is no part of this one: a read that fails
    // leaves nothing to load (the version file's fields once stood in for a
    // project manifest that could not be read, with no assets).
    _json.SetNull();
    // The index points into the document, so it has to be dropped whenever the document is
    // replaced.
    _assetJson.clear();
    _fileRead = FileRead::Absent;
    if (!_fileUtils || url.empty()) return false;
    // A file not there reads as absent; one that could not be looked at or
    // measured is unreadable.
    std::string path;
    const FileUtils::Look look = _fileUtils->lookFile(url, &path);
    if (look != FileUtils::Look::Present) {
        if (look == FileUtils::Look::Failed) _fileRead = FileRead::Unreadable;
        return false;
    }
    // A directory of that name is no manifest; _fileRead stays Absent, as if nothing were there.
    if (_fileUtils->isDirectoryExist(path)) return false;
    const int64_t size = _fileUtils->getFileSize(path);
    if (size < 0) {
        log("Manifest: cannot measure %s", clipForLog(url).c_str());
        _fileRead = FileRead::Unreadable;
        return false;
    }
    // Measured before reading, so an oversized file is never brought into memory. Exactly 67108864
    // bytes still loads, one more is refused. It is marked Read, not Unreadable, because trying
    // again would not change the answer.
    if (size > kMaxManifestBytes) {
        _fileRead = FileRead::Read; // refused for what it is
        log("Manifest: %s is %lld bytes, above the %lld-byte limit; not loaded", clipForLog(url).c_str(),
            (long long)size, (long long)kMaxManifestBytes);
        _json.SetNull();
        _assetJson.clear();
        return false;
    }
    std::string content;
    ResizableBufferAdapter<std::string> buffer(&content);
    if (_fileUtils->readFileIntoBuffer(path, &buffer) != FileUtils::FileReadStatus::Success) {
        _fileRead = FileRead::Unreadable;
        return false;
    }
    _fileRead = FileRead::Read;
    if (content.empty()) return true;
    _assetJson.clear();
    parseJson(content, _json, "Manifest");
    indexAssets();
    return true;
}

// emplace keeps the first of several members with the same name, the same one loadManifest keeps.
// The stored pointers stay valid when the setters add members: that may move the member array of
// the root or of a single asset, but not the array of the assets object, which they point into.
void Manifest::indexAssets() {
    _assetJson.clear();
    if (!_json.IsObject()) return;
    auto assets = _json.FindMember(kKeyAssets);
    if (assets == _json.MemberEnd() || !assets->value.IsObject()) return;
    _assetJson.reserve(assets->value.MemberCount());
    for (auto& member : assets->value.GetObject())
        _assetJson.emplace(stringOf(member.name), &member.value);
}

void Manifest::parseFile(const std::string& manifestUrl) {
    loadJson(manifestUrl);
    if (_json.IsObject()) {
        // Checked before anything is filled in, so a refused manifest stays not loaded and the
        // earlier root is kept. lastFileRead() still says Read in that case.
        if (!pathsContained()) return;
        _manifestRoot = rootOf(manifestUrl, _manifestRoot);
        loadManifest();
    }
}

// Text has no location of its own, so the caller supplies the root, which should end in a slash
// because paths are appended to it directly. _fileRead is not touched, since no file is involved.
void Manifest::parseJSONString(const std::string& content, const std::string& manifestRoot) {
    if (!content.empty()) {
        parseJson(content, _json, "Manifest");
        indexAssets();
    }
    if (_json.IsObject()) {
        if (!pathsContained()) return;
        _manifestRoot = manifestRoot;
        loadManifest();
    }
}

// _loaded stays false after this, so setUpdating does nothing on such a manifest. No path is taken
// from the document, hence no containment check.
void Manifest::parseVersion(const std::string& versionUrl) {
    loadJson(versionUrl);
    if (_json.IsObject()) loadVersion();
}

// One bad path refuses the whole manifest. _json must already be known to be an object.
bool Manifest::pathsContained() const {
    auto refuse = [](const char* what, const std::string& path) {
        log("Manifest: %s \"%s\" leaves the storage folder; not loaded", what, clipForLog(path).c_str());
        return false;
    };
    auto assets = _json.FindMember(kKeyAssets);
    if (assets != _json.MemberEnd() && assets->value.IsObject()) {
        for (const auto& member : assets->value.GetObject()) {
            // Tests the string that parseAsset will use as the path: "path" when it is a string,
            // otherwise the key. An asset "a.png" whose path is "../a.png" is refused.
            std::string path = stringOf(member.name);
            if (member.value.IsObject()) readString(member.value, kKeyPath, &path);
            if (!isContainedPath(path)) return refuse("asset path", path);
        }
    }
    auto paths = _json.FindMember(kKeySearchPaths);
    if (paths != _json.MemberEnd() && paths->value.IsArray()) {
        for (const auto& p : paths->value.GetArray()) {
            if (!p.IsString()) continue;
            std::string path = stringOf(p);
            // An empty search path names the root itself.
            if (!path.empty() && !isContainedPath(path)) return refuse("search path", path);
        }
    }
    return true;
}

void Manifest::loadVersion() {
    readString(_json, kKeyManifestUrl, &_remoteManifestUrl);
    readString(_json, kKeyVersionUrl, &_remoteVersionUrl);
    readString(_json, kKeyVersion, &_version);
    auto groups = _json.FindMember(kKeyGroupVersions);
    if (groups != _json.MemberEnd() && groups->value.IsObject()) {
        for (const auto& member : groups->value.GetObject()) {
            std::string name = stringOf(member.name);
            // The vector keeps the document order, which the map loses and versionEquals compares.
            // A group version that is not a string counts as "0".
            _groups.push_back(name);
            _groupVer.emplace(name, member.value.IsString() ? stringOf(member.value) : std::string("0"));
        }
    }
    readString(_json, kKeyEngineVersion, &_engineVer);
    auto updating = _json.FindMember(kKeyUpdating);
    if (updating != _json.MemberEnd() && updating->value.IsBool()) _updating = updating->value.GetBool();
    _versionLoaded = true;
}

void Manifest::loadManifest() {
    loadVersion();
    readString(_json, kKeyPackageUrl, &_packageUrl);
    // Download URLs are made by plain joining, so "pkg" must become "pkg/" for "a.png" to give
    // "pkg/a.png". An empty URL stays empty.
    if (!_packageUrl.empty() && _packageUrl.back() != '/') _packageUrl += '/';
    auto assets = _json.FindMember(kKeyAssets);
    if (assets != _json.MemberEnd() && assets->value.IsObject()) {
        _assets.reserve(_assets.size() + assets->value.MemberCount());
        for (const auto& member : assets->value.GetObject()) {
            std::string key = stringOf(member.name);
            // The first of duplicate keys wins, matching indexAssets, so a state change is written
            // to the same JSON object the asset was parsed from.
            if (_assets.count(key)) continue;
            _assets.emplace(key, parseAsset(key, member.value));
        }
    }
    auto paths = _json.FindMember(kKeySearchPaths);
    if (paths != _json.MemberEnd() && paths->value.IsArray()) {
        for (const auto& p : paths->value.GetArray())
            if (p.IsString()) _searchPaths.push_back(stringOf(p));
    }
    _loaded = true;
}

// The root comes first, then the declared paths in reverse: root "r/" with ["a", "b"] gives "r/",
// "r/b/", "r/a/". This is not the lookup order that prependSearchPaths sets up.
std::vector<std::string> Manifest::getSearchPaths() const {
    std::vector<std::string> out{_manifestRoot};
    for (size_t i = _searchPaths.size(); i-- > 0;) out.push_back(_manifestRoot + withSlash(_searchPaths[i]));
    return out;
}

void Manifest::prependSearchPaths() {
    if (!_fileUtils) return;
    std::vector<std::string> paths = _fileUtils->getSearchPaths();
    bool inserted = false;
    if (std::find(paths.begin(), paths.end(), _manifestRoot) == paths.end()) {
        paths.insert(paths.begin(), _manifestRoot);
        inserted = true;
    }
    if (_searchPaths.empty()) {
        if (inserted) _fileUtils->setSearchPaths(paths);
        return;
    }
    // Inserting at the front from last to first leaves the declared order intact, ahead of the
    // root. With "x" already set, root "r/" and ["a", "b"], the result is "r/a/", "r/b/", "r/",
    // "x".
    for (size_t i = _searchPaths.size(); i-- > 0;)
        paths.insert(paths.begin(), _manifestRoot + withSlash(_searchPaths[i]));
    _fileUtils->setSearchPaths(paths);
}

// Compares up to four numbers, with missing ones as 0: "1.10" is above "1.9", "1.2" equals
// "1.2.0", and text after the numbers is ignored. Only the sign of the result has meaning.
int Manifest::compareVersions(const std::string& a, const std::string& b) {
    int va[4] = {0, 0, 0, 0};
    int vb[4] = {0, 0, 0, 0};
    int ca = scanVersion(a, va);
    int cb = scanVersion(b, vb);
    // A version that starts with something other than a number, such as "v1.0", turns the whole
    // comparison into a byte-wise one. An empty string scans as -1, not 0, and so counts as
    // 0.0.0.0.
    if (ca == 0 || cb == 0) return std::strcmp(a.c_str(), b.c_str());
    for (int i = 0; i < 4; ++i) {
        if (va[i] > vb[i]) return 1;
        if (va[i] < vb[i]) return -1;
    }
    return 0;
}

// A handle, when set, replaces the built-in comparison entirely. other must not be null.
bool Manifest::versionGreaterOrEquals(const Manifest* other, const VersionCompareHandle& handle) const {
    std::string a = _version, b = other->_version;
    int r = handle ? handle(a, b) : compareVersions(a, b);
    return r >= 0;
}

bool Manifest::versionGreater(const Manifest* other, const VersionCompareHandle& handle) const {
    std::string a = _version, b = other->_version;
    int r = handle ? handle(a, b) : compareVersions(a, b);
    return r > 0;
}

// Stricter than compareVersions: the version strings must match exactly, so "1.0" and "1.0.0"
// differ here. Groups must agree in number, order and version.
bool Manifest::versionEquals(const Manifest* other) const {
    if (_version != other->_version || _groups.size() != other->_groups.size()) return false;
    for (size_t i = 0; i < _groups.size(); ++i) {
        const std::string& name = _groups[i];
        if (name != other->_groups[i]) return false;
        auto mine = _groupVer.find(name);
        auto theirs = other->_groupVer.find(name);
        std::string a = mine == _groupVer.end() ? "" : mine->second;
        std::string b = theirs == other->_groupVer.end() ? "" : theirs->second;
        if (a != b) return false;
    }
    return true;
}

// Call it on the old manifest with the new one as other. DELETED entries carry the old asset,
// MODIFIED and ADDED the new one. Only md5 decides a change, so a different path or size alone
// gives no entry. Old {a:1, b:2} against new {b:3, c:4} gives a DELETED, b MODIFIED with md5 3, c
// ADDED.
std::unordered_map<std::string, Manifest::AssetDiff> Manifest::computeDiff(const Manifest* other) const {
    std::unordered_map<std::string, AssetDiff> diff;
    const auto& theirs = other->getAssets();
    for (const auto& [key, a] : _assets) {
        auto it = theirs.find(key);
        if (it == theirs.end())
            diff.emplace(key, AssetDiff{a, DiffType::DELETED});
        else if (a.md5 != it->second.md5)
            diff.emplace(key, AssetDiff{it->second, DiffType::MODIFIED});
    }
    for (const auto& [key, b] : theirs)
        if (!_assets.count(key)) diff.emplace(key, AssetDiff{b, DiffType::ADDED});
    return diff;
}

void Manifest::collectResumeAssets(DownloadUnits* units) const {
    for (const auto& [key, a] : _assets) {
        // An asset without a "downloadState" is NOT_MARKED, so nothing is collected from a
        // manifest until its assets have been marked. A unit already in the map under the same key
        // is kept.
        if (a.downloadState == ManifestAsset::DOWNLOADED || a.downloadState == ManifestAsset::NOT_MARKED) continue;
        units->emplace(key, DownloadUnit{_packageUrl + a.path, _manifestRoot + a.path, key, a.size});
    }
}

void Manifest::setUpdating(bool isUpdating) {
    // Needs a full load. The change is in memory only until saveToFile is called.
    if (!_loaded || !_json.IsObject()) return;
    auto it = _json.FindMember(kKeyUpdating);
    if (it != _json.MemberEnd() && it->value.IsBool())
        it->value.SetBool(isUpdating);
    else
        _json.AddMember(rapidjson::Value(kKeyUpdating, _json.GetAllocator()), rapidjson::Value(isUpdating),
                        _json.GetAllocator());
    _updating = isUpdating;
}

void Manifest::setAssetDownloadState(const std::string& key, ManifestAsset::DownloadState state) {
    auto asset = _assets.find(key);
    if (asset == _assets.end()) return;
    asset->second.downloadState = state;
    auto json = _assetJson.find(key);
    // An asset whose JSON value is not an object has nowhere to hold the state, so it changes in
    // memory only and is not saved.
    if (json == _assetJson.end() || !json->second->IsObject()) return;
    rapidjson::Value& obj = *json->second;
    auto it = obj.FindMember(kKeyDownloadState);
    if (it != obj.MemberEnd() && it->value.IsInt())
        it->value.SetInt(state);
    else
        obj.AddMember(rapidjson::Value(kKeyDownloadState, _json.GetAllocator()), rapidjson::Value(int(state)),
                      _json.GetAllocator());
}

bool Manifest::saveToFile(const std::string& path) const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    _json.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    text += '\n';
    if (!_fileUtils || !_fileUtils->writeStringToFile(text, path)) {
        log("Manifest: cannot save %s", clipForLog(path).c_str());
        return false;
    }
    return true;
}

} // namespace engine::extension
