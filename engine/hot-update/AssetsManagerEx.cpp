/*
 * Brings an installed set of assets to a newer remote version: it compares manifests, downloads
 * what differs into a temporary folder, checks and unpacks it, then commits the set into the
 * storage folder. _updateState carries the steps, from version file to remote manifest to asset
 * batch, and the downloader callbacks move it on. _updateEntry tells whether a check or an update
 * was asked for. Each settled asset calls queueDownload, which starts more downloads or ends the
 * batch. A temporary manifest saved along the way lets an interrupted batch resume, so its file
 * must outlive failures.
 */
#include "engine/hot-update/AssetsManagerEx.h"

#include "engine/files/AtomicFile.h"
#include "engine/files/FileUtils.h"
#include "engine/foundation/AsyncTaskPool.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/foundation/StringUtils.h"
#include "engine/hot-update/NoFollow.h"
#include "engine/hot-update/PackageFiles.h"
#include "engine/hot-update/UpdateCommit.h"
#include "engine/network/Downloader.h"
#include "platform/net/UrlPolicy.h"

#include <algorithm>
#include <optional>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>
#include <unordered_set>

namespace engine::extension {

namespace fs = std::filesystem;

// These identifiers mark the two control downloads. The downloader callbacks compare against them
// first and take every other identifier as an asset key.
const std::string AssetsManagerEx::VERSION_ID = "@version";
const std::string AssetsManagerEx::MANIFEST_ID = "@manifest";

namespace {

// The version file and the temporary manifest live in the state folder. The project manifest name
// serves for the installed manifest in the storage folder and for the record of a commit under
// way.
const char* kVersionFile = "version.manifest";
const char* kManifestFile = "project.manifest";
const char* kTempManifestFile = "project.manifest.temp";
const char* kVerifyFailed = "Asset file verification failed after downloaded";

bool md5CheckFromEnvironment() {
    const char* v = std::getenv("ENGINE_HOTUPDATE_MD5_CHECK");
    // Only the exact text "0" turns the check off; unset, empty or "false" leaves it on.
    return !(v && std::strcmp(v, "0") == 0);
}

uint64_t maxArchiveFromEnvironment() {
    const char* v = std::getenv("ENGINE_HOTUPDATE_MAX_ARCHIVE_MB");
    if (v && *v) {
        char* end = nullptr;
        unsigned long long mb = std::strtoull(v, &end, 10);
        // The bound of 2^40 MiB keeps the shift by 20 from overflowing 64 bits. 512 gives
        // 536870912 bytes, and "512MB" is refused because text is left after the number.
        if (end && !*end && mb > 0 && mb < (1ull << 40)) return uint64_t(mb) << 20;
        log("ENGINE_HOTUPDATE_MAX_ARCHIVE_MB=%s is not a whole number of MiB; 2048 applies", clipForLog(v).c_str());
    }
    return uint64_t(2) << 30;
}

uint64_t maxEntriesFromEnvironment() {
    const char* v = std::getenv("ENGINE_HOTUPDATE_MAX_ARCHIVE_ENTRIES");
    if (v && *v) {
        char* end = nullptr;
        unsigned long long n = std::strtoull(v, &end, 10);
        // An unset or empty variable takes the default silently; 0 or trailing text takes it with
        // a log line.
        if (end && !*end && n > 0) return uint64_t(n);
        log("ENGINE_HOTUPDATE_MAX_ARCHIVE_ENTRIES=%s is not a whole number above 0; 65535 applies",
            clipForLog(v).c_str());
    }
    return 65535;
}

std::atomic<bool>& md5Check() {
    // The environment is read once, at the first use. A setter also comes through here, so its
    // value replaces the environment's and stays.
    static std::atomic<bool> value{md5CheckFromEnvironment()};
    return value;
}

std::atomic<uint64_t>& maxArchive() {
    static std::atomic<uint64_t> value{maxArchiveFromEnvironment()};
    return value;
}

std::atomic<uint64_t>& maxEntries() {
    static std::atomic<uint64_t> value{maxEntriesFromEnvironment()};
    return value;
}

// Each extraction stages into a folder of its own.
std::atomic<unsigned>& extractionCount() {
    static std::atomic<unsigned> value{0};
    return value;
}

// An empty path stays empty, since adding a slash would turn it into the root folder.
std::string withSlash(const std::string& p) { return (!p.empty() && p.back() != '/') ? p + "/" : p; }

std::string parentPath(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

// The lexical form used to compare folders: no "." or ".." segments, one
// trailing '/'.
std::string folderKey(const std::string& path) {
    // Works on the text alone and resolves no links: "/data/app/./x/../pack" gives
    // "/data/app/pack/".
    std::string s = fs::path(path).lexically_normal().string();
    return withSlash(s);
}

// One reference on the manager for a job on a worker queue. Released on the
// engine thread: dropped there, or posted there when a worker drops it.
class ManagerHold {
public:
    // Create a hold on the engine thread: the creating thread is remembered as the one where the
    // manager may be released directly.
    explicit ManagerHold(AssetsManagerEx* manager) : _manager(manager), _owner(std::this_thread::get_id()) {
        _manager->retain();
    }
    ~ManagerHold() {
        // The bare pointer is copied out because the posted function runs after this hold has been
        // destroyed.
        AssetsManagerEx* manager = _manager;
        if (std::this_thread::get_id() == _owner) {
            manager->release();
        } else if (auto scheduler = getEngineScheduler()) {
            scheduler->performFunctionInEngineThread([manager] { manager->release(); });
        }
    }
    ManagerHold(const ManagerHold&) = delete;
    ManagerHold& operator=(const ManagerHold&) = delete;
    AssetsManagerEx* get() const { return _manager; }

private:
    AssetsManagerEx* _manager;
    std::thread::id _owner;
};

fs::file_type typeAt(const std::string& path) {
    // Links are not followed. A missing path gives not_found while a look that failed gives none,
    // and callers treat the two differently.
    std::error_code ec;
    return fs::symlink_status(path, ec).type();
}

} // namespace

// ---- Event -------------------------------------------------------------------------

EventAssetsManagerEx::EventAssetsManagerEx(const std::string&, AssetsManagerEx* manager, EventCode code,
                                           const std::string& assetId, const std::string& message, int curleCode,
                                           int curlmCode)
    : _code(code), _manager(manager), _message(message), _assetId(assetId), _curleCode(curleCode),
      _curlmCode(curlmCode) {
    // Keeps the manager alive as long as the event, so a listener may hold on to the event and
    // still call its getters.
    if (_manager) _manager->retain();
}

EventAssetsManagerEx::~EventAssetsManagerEx() {
    if (_manager) _manager->release();
}

bool EventAssetsManagerEx::isResuming() const { return _manager && _manager->isResuming(); }
// The getters read the manager's current counters, so an event kept after its callback reports
// later progress, not that of the moment it was sent.
float EventAssetsManagerEx::getPercent() const { return _manager ? _manager->percentOfBytes() : 0.0f; }
float EventAssetsManagerEx::getPercentByFile() const { return _manager ? _manager->percentOfFiles() : 0.0f; }
double EventAssetsManagerEx::getDownloadedBytes() const { return _manager ? _manager->getDownloadedBytes() : 0; }
double EventAssetsManagerEx::getTotalBytes() const { return _manager ? _manager->getTotalBytes() : 0; }
int EventAssetsManagerEx::getDownloadedFiles() const { return _manager ? _manager->getDownloadedFiles() : 0; }
int EventAssetsManagerEx::getTotalFiles() const { return _manager ? _manager->getTotalFiles() : 0; }

// ---- Settings ----------------------------------------------------------------------

void AssetsManagerEx::setNativeMd5Check(bool enabled) { md5Check() = enabled; }
bool AssetsManagerEx::getNativeMd5Check() { return md5Check(); }
void AssetsManagerEx::setMaxArchiveBytes(uint64_t bytes) { maxArchive() = bytes; }
uint64_t AssetsManagerEx::getMaxArchiveBytes() { return maxArchive(); }
void AssetsManagerEx::setMaxArchiveEntries(uint64_t entries) { maxEntries() = entries; }
uint64_t AssetsManagerEx::getMaxArchiveEntries() { return maxEntries(); }
void AssetsManagerEx::setCommitStepHookForTesting(std::function<bool(int)> hook) {
    UpdateCommit::setStepHook(std::move(hook));
}

// ---- Set-up ------------------------------------------------------------------------

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath) {
    init(manifestUrl, storagePath);
}

AssetsManagerEx::AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath,
                                 VersionCompareHandle handle)
    : _versionCompareHandle(std::move(handle)) {
    init(manifestUrl, storagePath);
}

AssetsManagerEx::~AssetsManagerEx() {
    // The callbacks capture this as a bare pointer, and the downloader is shared and may outlive
    // the manager.
    if (_downloader) {
        _downloader->onTaskError = nullptr;
        _downloader->onTaskProgress = nullptr;
        _downloader->onFileTaskSuccess = nullptr;
    }
    // _tempManifest often points at the local or remote manifest without a reference of its own,
    // so it is released only when it is a separate object. Releasing an alias would drop one
    // reference too many.
    if (_tempManifest && _tempManifest != _localManifest && _tempManifest != _remoteManifest)
        _tempManifest->release();
    if (_localManifest) _localManifest->release();
    if (_remoteManifest) _remoteManifest->release();
}

AssetsManagerEx* AssetsManagerEx::create(const std::string& manifestUrl, const std::string& storagePath) {
    auto* manager = new (std::nothrow) AssetsManagerEx(manifestUrl, storagePath);
    // The caller gets an autoreleased object and must retain it to keep it beyond the current
    // release pool.
    if (manager) manager->autorelease();
    return manager;
}

void AssetsManagerEx::init(const std::string& manifestUrl, const std::string& storagePath) {
    _fileUtils = FileUtils::getInstance();
    network::DownloaderHints hints;
    // The same limit that queueDownload keeps by its own count.
    hints.countOfMaxProcessingTasks = uint32_t(_maxConcurrentTask);
    hints.timeoutInSeconds = 45;
    hints.tempFileNameSuffix = ".tmp";
    _downloader = std::make_shared<network::Downloader>(hints);
    _downloader->onTaskError = [this](const network::DownloadTask& task, int code, int internal,
                                      const std::string& text) { onError(task, code, internal, text); };
    _downloader->onTaskProgress = [this](const network::DownloadTask& task, int64_t, int64_t received,
                                         int64_t expected) {
        // A negative expected size is passed on as 0.
        onProgress(double(std::max<int64_t>(expected, 0)), double(received), task.requestURL, task.identifier);
    };
    _downloader->onFileTaskSuccess = [this](const network::DownloadTask& task) {
        onSuccess(task.requestURL, task.storagePath, task.identifier);
    };
    // With a refused storage path no manifest is loaded. The overload of loadLocalManifest that
    // takes a storage path can still supply a usable one.
    if (!setStoragePath(storagePath)) return;
    if (!manifestUrl.empty()) loadLocalManifest(manifestUrl);
}

bool AssetsManagerEx::setStoragePath(const std::string& storagePath) {
    // Set before the checks, so each early return leaves the manager refusing to load; cleared
    // once the path has passed.
    _storageRefused = true;
    if (storagePath.empty()) {
        log("AssetsManager: an empty storage path is refused");
        return false;
    }
    std::string path = storagePath;
    const std::string writable = _fileUtils ? _fileUtils->getWritablePath() : std::string();
    // A relative path is placed below the writable root.
    if (path[0] != '/') path = withSlash(writable) + path;
    path = withSlash(path);
    // The storage folder is wiped when the shipped manifest is newer, and the
    // temporary folder is its sibling: neither may hold the writable root.
    if (!writable.empty() && folderKey(writable).rfind(folderKey(path), 0) == 0) {
        // The test is a prefix match on normalised folders. With the root "/data/files/", the
        // paths "/data/" and "/data/files/" are refused and "/data/files/update/" passes. The
        // closing slash keeps "/data/fi" from matching.
        log("AssetsManager: storage path %s holds the writable root %s; refused", clipForLog(path).c_str(),
            clipForLog(writable).c_str());
        return false;
    }
    _storageRefused = false;
    _storagePath = path;
    _fileUtils->createDirectory(_storagePath);
    // The folders are siblings: "/w/assets/" gets "/w/assets_temp/" and "/w/assets_state/". Wiping
    // the storage folder therefore leaves downloads and commit state alone.
    _tempStoragePath = _storagePath.substr(0, _storagePath.size() - 1) + "_temp/";
    _stateStoragePath = _storagePath.substr(0, _storagePath.size() - 1) + "_state/";
    _cacheVersionPath = _stateStoragePath + kVersionFile;
    _cacheManifestPath = _storagePath + kManifestFile;
    _tempManifestPath = _stateStoragePath + kTempManifestFile;
    // Must run before makeTempFolders(), because a missing state folder is how it recognises the
    // older layout. It must also precede recover(), which works on the commit record it may put in
    // place.
    adoptOlderState();
    makeTempFolders();
    // A commit that a stop interrupted: finished, or undone.
    UpdateCommit(_storagePath, _tempStoragePath, _stateStoragePath).recover();
    // Extractions a stop interrupted.
    _fileUtils->removeDirectory(_stateStoragePath + "extracting/");
    return true;
}

void AssetsManagerEx::makeTempFolders() {
    _fileUtils->createDirectory(_stateStoragePath);
    _fileUtils->createDirectory(_tempStoragePath);
}

void AssetsManagerEx::dropTempFolders() {
    // A commit that could be neither finished nor undone keeps its files for
    // the next start.
    // A record whose look failed counts as there.
    const fs::file_type record = typeAt(_stateStoragePath + "commit/" + kManifestFile);
    if (record == fs::file_type::regular || record == fs::file_type::none) return;
    // This discards finished downloads and the saved progress. Code that goes on to download or
    // save has to call makeTempFolders() again.
    _fileUtils->removeDirectory(_tempStoragePath);
    _fileUtils->removeDirectory(_stateStoragePath);
}

void AssetsManagerEx::adoptOlderState() {
    if (typeAt(_stateStoragePath) != fs::file_type::not_found ||
        typeAt(_tempStoragePath) != fs::file_type::directory)
        return;
    // Older builds kept the update's files beside the assets: their manifest
    // there with no "project.manifest.temp" beside it was a commit under
    // way; a "project.manifest" beside one was an asset of that name.
    const std::string oldRecord = _tempStoragePath + kManifestFile;
    const std::string oldTemp = _tempStoragePath + kTempManifestFile;
    const fs::file_type recordType = typeAt(oldRecord), tempType = typeAt(oldTemp);
    // A look that failed tells nothing: taken over at a later start.
    if (recordType == fs::file_type::none || tempType == fs::file_type::none) return;
    const bool commit = recordType == fs::file_type::regular && tempType == fs::file_type::not_found;
    // From here on the state folder exists, so later starts return at the first test and the
    // take-over is not repeated.
    _fileUtils->createDirectory(_stateStoragePath);
    // Removed before the walk below, which lists every regular file except the record and would
    // otherwise count these leftovers as assets to move.
    for (const char* partial : {"version.manifest", "version.manifest.tmp", "project.manifest.temp.tmp"})
        removeRetryingInterrupted((_tempStoragePath + partial).c_str());
    if (commit) {
        // The commit's file list is what it had not moved yet.
        std::string list;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(_tempStoragePath, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::file_type type = it->symlink_status(ec).type();
            if (ec) break;
            if (type != fs::file_type::regular) continue;
            // _tempStoragePath ends in '/', so the rest is relative: "/w/assets_temp/img/a.png"
            // gives "img/a.png". Each entry ends with a NUL, which cannot occur in a path.
            std::string relative = it->path().string().substr(_tempStoragePath.size());
            if (relative != kManifestFile) list.append(relative).push_back('\0');
        }
        if (ec) {
            // A list that could not be made whole is no list: taken over at
            // the next start (no state folder yet), nothing moved.
            log("AssetsManager: cannot list %s: %s", clipForLog(_tempStoragePath).c_str(), ec.message().c_str());
            _fileUtils->removeDirectory(_stateStoragePath);
            return;
        }
        const std::string commitFolder = _stateStoragePath + "commit/";
        _fileUtils->createDirectory(commitFolder);
        // The record is moved only after the list has been written, so a record taken over here
        // has its list beside it.
        if (AtomicFile::write(commitFolder + "moves", list.data(), list.size()) &&
            renameRetryingInterrupted(oldRecord.c_str(), (commitFolder + kManifestFile).c_str()) == 0)
            log("AssetsManager: took over an interrupted update of an older build");
    } else if (typeAt(oldTemp) == fs::file_type::regular) {
        // No commit was under way, so this is saved download progress. It moves to where
        // readTempManifest() looks for it.
        renameRetryingInterrupted(oldTemp.c_str(), _tempManifestPath.c_str());
    }
}

void AssetsManagerEx::initManifests() {
    // Needs both new manifests: if either allocation fails, all three are released and set to null
    // and _inited ends false. Callers must test _inited before they use _localManifest again.
    _inited = true;
    _tempManifestUnread = false;
    _tempManifest = new (std::nothrow) Manifest();
    if (_tempManifest) {
        // Set before the call, since readTempManifest() returns at once while the flag is false.
        _tempManifestUnread = true;
        readTempManifest();
    } else {
        _inited = false;
    }
    _remoteManifest = new (std::nothrow) Manifest();
    if (!_remoteManifest) _inited = false;
    if (!_inited) {
        if (_tempManifest) _tempManifest->release();
        if (_localManifest) _localManifest->release();
        if (_remoteManifest) _remoteManifest->release();
        _tempManifest = _localManifest = _remoteManifest = nullptr;
    }
}

// The update in progress, read (again): a file that does not load is
// dropped with the temporary folders; one that could not be read stays, and
// _tempManifestUnread with it. False while it cannot be read.
bool AssetsManagerEx::readTempManifest() {
    // Nothing is pending, either because an earlier call settled it or because there is no
    // manifest object. Callers can therefore call this before every use.
    if (!_tempManifestUnread || !_tempManifest) return true;
    _tempManifest->parseFile(_tempManifestPath);
    // Its files are in the temporary folder.
    _tempManifest->setManifestRoot(_tempStoragePath);
    const Manifest::FileRead read = _tempManifest->lastFileRead();
    if (read == Manifest::FileRead::Unreadable) {
        log("AssetsManager: the update in progress could not be read; it is read again before the next update");
        return false;
    }
    _tempManifestUnread = false;
    // Only content that was read but does not load is thrown away. _tempManifest is then null,
    // which prepareUpdate() takes as having no earlier update.
    if (read == Manifest::FileRead::Read && !_tempManifest->isLoaded()) {
        dropTempFolders();
        makeTempFolders();
        _tempManifest->release();
        _tempManifest = nullptr;
    }
    return true;
}

// The installed manifest ("project.manifest" in the storage folder): loaded,
// or null. One whose content does not load is removed; one that could not be
// read is kept and *unreadable set.
Manifest* AssetsManagerEx::readInstalledManifest(bool* unreadable) {
    *unreadable = false;
    // The one reference made here passes to the caller, which either releases the manifest or
    // makes it the local one.
    Manifest* cached = new (std::nothrow) Manifest();
    if (!cached) return nullptr;
    cached->parseFile(_cacheManifestPath);
    if (cached->isLoaded()) return cached;
    const Manifest::FileRead read = cached->lastFileRead();
    cached->release();
    if (read == Manifest::FileRead::Unreadable) {
        log("AssetsManager: the installed version (%s) could not be read; it is kept for the next manager",
            clipForLog(_cacheManifestPath).c_str());
        *unreadable = true;
    } else if (read == Manifest::FileRead::Read) {
        // Content that does not load would fail the same way at each start. Without the file, the
        // shipped manifest counts as the local version.
        _fileUtils->removeFile(_cacheManifestPath);
    }
    return nullptr;
}

// The local manifest (loaded) against the installed one (`cached`, loaded,
// or null): the shipped version, when newer, drops the storage folder;
// otherwise the installed one is the local one. Then the manifests are set
// up: true when the manager is ready to check.
bool AssetsManagerEx::settleLocalManifest(Manifest* cached) {
    // Takes over the reference to cached: it is either released or becomes _localManifest.
    if (cached) {
        // Strictly greater: shipped 1.3 over installed 1.2 wipes the storage folder, while equal
        // versions keep the installed files.
        if (_localManifest->versionGreater(cached, _versionCompareHandle)) {
            _fileUtils->removeDirectory(_storagePath);
            _fileUtils->createDirectory(_storagePath);
            cached->release();
        } else {
            _localManifest->release();
            _localManifest = cached;
        }
    }
    // Must come before initManifests(), which sets _localManifest to null when it fails.
    _localManifest->prependSearchPaths();
    initManifests();
    if (!_inited) return false;
    _updateState = State::NOT_CHECKED;
    return true;
}

bool AssetsManagerEx::loadLocalManifest(const std::string& manifestUrl) {
    // Loads only while the manager is not yet initialised; once a load has succeeded, further
    // calls return false and change nothing.
    if (manifestUrl.empty() || _updateState > State::NOT_INITIALIZED || _storageRefused) return false;
    _manifestUrl = manifestUrl;
    if (_localManifest) _localManifest->release();
    _localManifest = new (std::nothrow) Manifest();
    if (!_localManifest) return false;

    bool unreadable = false;
    Manifest* cached = readInstalledManifest(&unreadable);
    if (unreadable) {
        // Neither the shipped version nor nothing: this manager cannot tell
        // which version is installed. A later load (or manager) reads again.
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return false;
    }
    const std::vector<std::string> saved = _fileUtils->getSearchPaths();
    if (cached) {
        // The installed version's search paths are taken out while the shipped manifest is read.
        // Otherwise its name could resolve to a file of the installed update, and the two versions
        // compared would be the same one.
        std::vector<std::string> trimmed = saved;
        for (const std::string& p : cached->getSearchPaths()) {
            auto it = std::find(trimmed.begin(), trimmed.end(), p);
            if (it != trimmed.end()) trimmed.erase(it);
        }
        _fileUtils->setSearchPaths(trimmed);
    }
    _localManifest->parseFile(_manifestUrl);
    // Put back before the result is looked at, so a failed load leaves the search paths as they
    // were.
    if (cached) _fileUtils->setSearchPaths(saved);

    if (!_localManifest->isLoaded()) {
        if (cached) cached->release();
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return false;
    }
    return settleLocalManifest(cached);
}

bool AssetsManagerEx::loadLocalManifest(Manifest* localManifest, const std::string& storagePath) {
    if (!localManifest || _updateState > State::NOT_INITIALIZED || !localManifest->isLoaded()) return false;
    if (!storagePath.empty()) {
        if (!setStoragePath(storagePath)) return false;
    } else if (_storageRefused) {
        return false;
    }
    bool unreadable = false;
    Manifest* cached = readInstalledManifest(&unreadable);
    if (unreadable) return false; // a later load reads it again
    _inited = true;
    if (_localManifest) _localManifest->release();
    _localManifest = localManifest;
    // The caller keeps its own reference. Unlike the overload that takes an address, this one
    // reports failure through its return value and sends no event of its own.
    _localManifest->retain();
    return settleLocalManifest(cached);
}

bool AssetsManagerEx::loadRemoteManifest(Manifest* remoteManifest) {
    // A manifest supplied this way replaces the check, so it is refused once a check or update has
    // moved past NOT_CHECKED.
    if (!_inited || !remoteManifest || _updateState > State::NOT_CHECKED || !remoteManifest->isLoaded())
        return false;
    if (_remoteManifest) _remoteManifest->release();
    _remoteManifest = remoteManifest;
    _remoteManifest->retain();
    // An equal version counts as up to date. The function returns true in both cases; the event
    // and the state tell them apart.
    if (_localManifest->versionGreaterOrEquals(_remoteManifest, _versionCompareHandle)) {
        _updateState = State::UP_TO_DATE;
        dropTempFolders();
        dispatchUpdateEvent(EventCode::ALREADY_UP_TO_DATE);
    } else {
        _updateState = State::UPDATE_AVAILABLE;
        dispatchUpdateEvent(EventCode::NEW_VERSION_FOUND);
    }
    return true;
}

// ---- Events ------------------------------------------------------------------------

void AssetsManagerEx::dispatchUpdateEvent(EventCode code, const std::string& assetId, const std::string& message,
                                          int curleCode, int curlmCode) {
    // _updateEntry is cleared before the callback runs, so a listener can start a new check or
    // update from inside these events. checkUpdate() and update() return at once while it is set.
    // This happens even when no callback is installed.
    switch (code) {
    case EventCode::NO_LOCAL_MANIFEST:
    case EventCode::MANIFEST_DOWNLOAD_FAILED:
    case EventCode::MANIFEST_PARSE_FAILED:
    case EventCode::ALREADY_UP_TO_DATE:
    case EventCode::ASSET_UPDATE_FAILED:
    case EventCode::UPDATE_FINISHED:
    case EventCode::UPDATE_FAILED:
    case EventCode::DECOMPRESS_FAILED:
        _updateEntry = UpdateEntry::NONE;
        break;
    case EventCode::NEW_VERSION_FOUND:
        // Finding a version completes a check. An update keeps its entry, which parseVersion() and
        // parseManifest() test afterwards to decide whether to go on.
        if (_updateEntry == UpdateEntry::CHECK) _updateEntry = UpdateEntry::NONE;
        break;
    default:
        break;
    }
    if (!_eventCallback) return;
    // A script may drop the manager from its own callback: the manager stays
    // until the frame's release pool drains, after the caller's steps.
    retain();
    // A copy, because the listener may replace _eventCallback while it is running.
    EventCallback callback = _eventCallback;
    auto* event = new (std::nothrow)
        EventAssetsManagerEx("AssetsManagerEx", this, code, assetId, message, curleCode, curlmCode);
    callback(event);
    if (event) event->release();
    autorelease();
}

// ---- Check and update --------------------------------------------------------------

void AssetsManagerEx::checkUpdate() {
    // One operation at a time: a call made during another check or update is dropped without an
    // event.
    if (_updateEntry != UpdateEntry::NONE) return;
    if (!_inited || !_localManifest || !_localManifest->isLoaded()) {
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return;
    }
    _plainHttpWarned = false;
    _updateEntry = UpdateEntry::CHECK;
    switch (_updateState) {
    // After a failure the check starts over from the version file.
    case State::FAILED:
        _updateState = State::NOT_CHECKED;
        downloadVersion();
        break;
    case State::NOT_CHECKED:
    case State::VERSION_DOWNLOAD_PENDING:
        downloadVersion();
        break;
    // In this state and the next the answer is already known, so the event is sent again without
    // any network traffic.
    case State::UP_TO_DATE:
        dispatchUpdateEvent(EventCode::ALREADY_UP_TO_DATE);
        break;
    case State::UPDATE_AVAILABLE:
        dispatchUpdateEvent(EventCode::NEW_VERSION_FOUND);
        break;
    default:
        break;
    }
}

void AssetsManagerEx::update() {
    if (_updateEntry != UpdateEntry::NONE) return;
    if (!_inited || !_localManifest || !_localManifest->isLoaded()) {
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return;
    }
    _plainHttpWarned = false;
    _updateEntry = UpdateEntry::UPDATE;
    // The state left by earlier work decides where the update enters. A finished check therefore
    // saves the version download, and steps waiting for a download or a parse are taken up again.
    switch (_updateState) {
    case State::NOT_CHECKED:
        _updateState = State::VERSION_DOWNLOAD_PENDING;
        downloadVersion();
        break;
    case State::VERSION_DOWNLOAD_PENDING:
        downloadVersion();
        break;
    case State::VERSION_DOWNLOADED:
        parseVersion();
        break;
    case State::MANIFEST_DOWNLOAD_PENDING:
        downloadManifest();
        break;
    case State::MANIFEST_DOWNLOADED:
        parseManifest();
        break;
    case State::FAILED:
    case State::UPDATE_AVAILABLE:
        if (_remoteManifest && _remoteManifest->isLoaded()) {
            startUpdate();
        } else {
            // Here the remote manifest is missing or only its version part has been read, as after
            // a check that used the version file. The asset list has to be fetched first.
            _updateState = State::MANIFEST_DOWNLOAD_PENDING;
            downloadManifest();
        }
        break;
    case State::UPDATING:
    case State::UP_TO_DATE:
        _updateEntry = UpdateEntry::NONE;
        break;
    default:
        break;
    }
}

void AssetsManagerEx::createTask(const std::string& url, const std::string& path, const std::string& id,
                                 double size) {
    // The Downloader judges the address (a relative one, from an empty
    // "packageUrl", fails the asset with its reason, nothing sent).
    const std::optional<platform::net::Url> address = platform::net::readAddress(url);
    if (!_plainHttpWarned && address && address->scheme() == "http") {
        _plainHttpWarned = true;
        log("AssetsManager: %s is plain http; only https protects an update against tampering",
            urlForLog(url).c_str());
    }
    // An asset whose manifest gives its size is never taken any larger.
    uint64_t maxBytes = 0;
    // Rounded up to whole bytes: 1000.5 gives a limit of 1001. The upper bound keeps the cast
    // within 64 bits, and for an unknown size the limit stays 0.
    if (size > 0 && size < 9e18) {
        maxBytes = uint64_t(size);
        if (double(maxBytes) < size) ++maxBytes;
    }
    _downloader->createDownloadFileTask(url, path, id, maxBytes);
}

void AssetsManagerEx::downloadVersion() {
    if (_updateState > State::VERSION_DOWNLOAD_PENDING) return;
    const std::string& url = _localManifest->getVersionFileUrl();
    if (!url.empty()) {
        // Set before the task is created, so that it cannot overwrite the state a completion
        // callback sets.
        _updateState = State::DOWNLOADING_VERSION;
        makeTempFolders();
        createTask(url, _cacheVersionPath, VERSION_ID);
    } else {
        // A local manifest without a version address goes straight to the full manifest, which
        // carries the version as well.
        _updateState = State::MANIFEST_DOWNLOAD_PENDING;
        downloadManifest();
    }
}

void AssetsManagerEx::parseVersion() {
    if (_updateState != State::VERSION_DOWNLOADED) return;
    _remoteManifest->parseVersion(_cacheVersionPath);
    if (!_remoteManifest->isVersionLoaded()) {
        // A version file that does not load is no failure; the full manifest decides in its place.
        _updateState = State::MANIFEST_DOWNLOAD_PENDING;
        downloadManifest();
        return;
    }
    if (_localManifest->versionGreaterOrEquals(_remoteManifest, _versionCompareHandle)) {
        _updateState = State::UP_TO_DATE;
        dropTempFolders();
        dispatchUpdateEvent(EventCode::ALREADY_UP_TO_DATE);
    } else {
        _updateState = State::UPDATE_AVAILABLE;
        dispatchUpdateEvent(EventCode::NEW_VERSION_FOUND);
        // An update asked from inside that event has already moved on.
        if (_updateEntry == UpdateEntry::UPDATE && _updateState == State::UPDATE_AVAILABLE) {
            _updateState = State::MANIFEST_DOWNLOAD_PENDING;
            downloadManifest();
        }
    }
}

void AssetsManagerEx::downloadManifest() {
    if (_updateState != State::MANIFEST_DOWNLOAD_PENDING) return;
    const std::string& url = _localManifest->getManifestFileUrl();
    if (!url.empty() && !readTempManifest()) {
        // The remote manifest downloads where the update in progress keeps
        // its progress: never over a file that could not be read.
        dispatchUpdateEvent(EventCode::MANIFEST_DOWNLOAD_FAILED, "", "the update in progress could not be read");
        _updateState = State::NOT_CHECKED;
    } else if (!url.empty()) {
        _updateState = State::DOWNLOADING_MANIFEST;
        makeTempFolders();
        // The download lands on the path that holds saved progress. That progress must already be
        // in _tempManifest, hence the read above; parseManifest() and prepareUpdate() write it
        // back where it is still wanted.
        createTask(url, _tempManifestPath, MANIFEST_ID);
    } else {
        dispatchUpdateEvent(EventCode::MANIFEST_DOWNLOAD_FAILED);
        _updateState = State::NOT_CHECKED;
    }
}

void AssetsManagerEx::parseManifest() {
    if (_updateState != State::MANIFEST_DOWNLOADED) return;
    _remoteManifest->parseFile(_tempManifestPath);
    if (!_remoteManifest->isLoaded()) {
        // The download went where the update in progress keeps its record;
        // a manifest that could not be read or does not load must not cost
        // it the files it already has.
        if (_tempManifest && _tempManifest != _remoteManifest && _tempManifest != _localManifest &&
            _tempManifest->isLoaded())
            _tempManifest->saveToFile(_tempManifestPath);
        dispatchUpdateEvent(EventCode::MANIFEST_PARSE_FAILED);
        _updateState = State::NOT_CHECKED;
    } else if (_localManifest->versionGreaterOrEquals(_remoteManifest, _versionCompareHandle)) {
        _updateState = State::UP_TO_DATE;
        dropTempFolders();
        dispatchUpdateEvent(EventCode::ALREADY_UP_TO_DATE);
    } else {
        _updateState = State::UPDATE_AVAILABLE;
        dispatchUpdateEvent(EventCode::NEW_VERSION_FOUND);
        // The state is tested again because a listener may have called update() during the event
        // and already started the batch.
        if (_updateEntry == UpdateEntry::UPDATE && _updateState == State::UPDATE_AVAILABLE) startUpdate();
    }
}

// ---- Downloader callbacks ----------------------------------------------------------

void AssetsManagerEx::onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                              const std::string& errorStr) {
    if (task.identifier == VERSION_ID) {
        // A missing version file is not reported: the full manifest is tried in its place, and
        // only its failure sends an event.
        _updateState = State::MANIFEST_DOWNLOAD_PENDING;
        downloadManifest();
    } else if (task.identifier == MANIFEST_ID) {
        dispatchUpdateEvent(EventCode::MANIFEST_DOWNLOAD_FAILED, task.identifier, errorStr, errorCode,
                            errorCodeInternal);
        _updateState = State::FAILED;
    } else {
        fileError(task.identifier, errorStr, errorCode, errorCodeInternal);
    }
}

void AssetsManagerEx::onProgress(double total, double downloaded, const std::string&, const std::string& customId) {
    // The control files report every callback, with the percentage of that one file; assets below
    // report on the batch as a whole.
    if (customId == VERSION_ID || customId == MANIFEST_ID) {
        _percent = float(downloaded * 100 / total);
        dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION, customId);
        return;
    }
    // Each callback gives the bytes of its file so far, not an increment, so the sum is rebuilt.
    // With files at 300 and 200, a report of 500 for the first makes the total 700.
    _totalDownloaded = 0;
    bool found = false;
    for (auto& [id, bytes] : _downloadedSize) {
        if (id == customId) {
            bytes = downloaded;
            found = true;
        }
        _totalDownloaded += bytes;
    }
    if (!found) {
        _tempManifest->setAssetDownloadState(customId, ManifestAsset::DOWNLOADING);
        _downloadedSize.emplace(customId, downloaded);
        auto unit = _downloadUnits.find(customId);
        // Units with a size in the manifest were added by batchDownload(). The others join the
        // total here, once, at their first progress report.
        if (unit != _downloadUnits.end() && unit->second.size == 0) {
            _totalSize += total;
            _sizeCollected++;
            // Percentages start only when every unit's size is in the total; before that they
            // would fall back each time a new size came in.
            if (_sizeCollected == _totalToDownload) _totalEnabled = 1;
        }
    }
    if (_totalEnabled && _updateState == State::UPDATING) {
        float p = float(_totalDownloaded * 100 / _totalSize);
        // One event per whole percent: going from 41.2 to 41.9 is silent, reaching 42.0 is
        // reported.
        if (int(p) != int(_percent)) {
            _percent = p;
            dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION, customId);
        }
    }
}

void AssetsManagerEx::onSuccess(const std::string&, const std::string& storagePath, const std::string& customId) {
    if (customId == VERSION_ID) {
        _updateState = State::VERSION_DOWNLOADED;
        parseVersion();
        return;
    }
    if (customId == MANIFEST_ID) {
        _updateState = State::MANIFEST_DOWNLOADED;
        parseManifest();
        return;
    }
    const auto& assets = _remoteManifest->getAssets();
    auto it = assets.find(customId);
    // updateAssets() accepts units the remote manifest does not list. There is nothing to check
    // them against, so they count as done.
    if (it == assets.end()) {
        fileSuccess(customId);
        return;
    }
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    // Without a usable digest the file goes straight to the verify callback, if one is set.
    if (!md5Check() || !isMd5Text(it->second.md5) || !pool) {
        verifyAndSettle(customId, storagePath);
        return;
    }
    // The digest runs on a worker; the manager stays until its result is in.
    std::string expected = it->second.md5;
    // The digests are compared as text, so the letter case of the manifest's digest is evened out
    // first.
    std::transform(expected.begin(), expected.end(), expected.begin(), ::tolower);
    auto hold = std::make_shared<ManagerHold>(this);
    // Shared by the worker, which fills it, and the callback, which reads it afterwards. It stays
    // empty when the file could not be read.
    auto digest = std::make_shared<std::string>();
    const bool queued = pool->enqueue(
        AsyncTaskPool::TaskType::TASK_IO,
        [hold, digest, expected, customId, storagePath](void*) {
            AssetsManagerEx* self = hold->get();
            if (digest->empty()) {
                // Not read is not bad content: the file is not judged.
                self->fileError(customId, "Asset file could not be read for its check");
            } else if (*digest != expected) {
                log("AssetsManager: %s does not match its MD5", clipForLog(customId).c_str());
                self->fileError(customId, kVerifyFailed);
            } else {
                self->verifyAndSettle(customId, storagePath);
            }
        },
        nullptr, [digest, storagePath] { *digest = md5OfFile(storagePath); });
    // Settled as failed right away. Otherwise its slot and its place in _totalWaitToDownload would
    // stay taken and the batch would never end.
    if (!queued) fileError(customId, "Asset file could not be checked: no worker thread");
}

void AssetsManagerEx::verifyAndSettle(const std::string& customId, const std::string& storagePath) {
    if (!_remoteManifest) return;
    // Looked up afresh, because the remote manifest may have been replaced while the digest was
    // being computed.
    const auto& assets = _remoteManifest->getAssets();
    auto it = assets.find(customId);
    if (it == assets.end()) {
        fileSuccess(customId);
        return;
    }
    // A copy, since the verify callback runs foreign code that may replace the manifest the
    // iterator points into.
    ManifestAsset asset = it->second;
    if (_verifyCallback) {
        VerifyCallback verify = _verifyCallback;
        if (!verify(storagePath, asset)) {
            fileError(customId, kVerifyFailed);
            return;
        }
    }
    if (asset.compressed)
        decompressDownloadedZip(customId, storagePath);
    else
        fileSuccess(customId);
}

void AssetsManagerEx::decompressDownloadedZip(const std::string& customId, const std::string& storagePath) {
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    if (!pool) {
        fileError(customId, "Unable to decompress file " + storagePath);
        return;
    }
    auto hold = std::make_shared<ManagerHold>(this);
    auto succeeded = std::make_shared<bool>(false);
    // Limits and paths are copied here so that the worker reads none of the manager's members; a
    // setter called later does not affect an extraction already queued.
    const ArchiveLimits limits{maxArchive(), maxEntries()};
    const std::string root = _tempStoragePath;
    const std::string staging = _stateStoragePath + "extracting/" + std::to_string(extractionCount()++);
    const bool queued = pool->enqueue(
        AsyncTaskPool::TaskType::TASK_OTHER,
        [hold, succeeded, customId, storagePath](void*) {
            AssetsManagerEx* self = hold->get();
            // A failed extraction sends two events: DECOMPRESS_FAILED here, then
            // ASSET_UPDATE_FAILED from fileError(), which also settles the unit.
            if (!*succeeded) {
                std::string message = "Unable to decompress file " + storagePath;
                removeRetryingInterrupted(storagePath.c_str());
                self->dispatchUpdateEvent(EventCode::DECOMPRESS_FAILED, "", message);
                self->fileError(customId, message);
            } else {
                self->fileSuccess(customId);
            }
        },
        nullptr,
        [succeeded, storagePath, root, staging, limits] {
            *succeeded = unzipPackage(storagePath, root, staging, limits);
            // Removed whatever the outcome. After success the extracted files stand in for it;
            // after failure a retry downloads the archive again.
            removeRetryingInterrupted(storagePath.c_str());
        });
    // The archive stays for the retry, which extracts it again.
    if (!queued) fileError(customId, "Unable to decompress file " + storagePath + ": no worker thread");
}

// ---- The batch ---------------------------------------------------------------------

void AssetsManagerEx::prepareUpdate() {
    // An update in progress that could not be read is neither resumed nor
    // dropped: it is read again at the next start of an update.
    if (_updateState != State::UPDATE_AVAILABLE || !readTempManifest()) return;
    // Everything counted for an earlier batch is reset here, after the guard, so a call that
    // returns early leaves the old figures standing.
    _failedUnits.clear();
    _downloadUnits.clear();
    _totalToDownload = _totalWaitToDownload = 0;
    _nextSavePoint = 0;
    _sizeCollected = 0;
    _percentByFile = _percent = 0;
    _totalSize = _totalDownloaded = 0;
    _downloadResumed = false;
    _totalEnabled = 0;
    _downloadedSize.clear();

    // Resuming needs all of this: a loaded record, its updating mark, and the same version as the
    // remote manifest. Files fetched for another version must not be mixed in.
    if (_tempManifest && _tempManifest->isLoaded() && _tempManifest->isUpdating() &&
        _tempManifest->versionEquals(_remoteManifest)) {
        makeTempFolders();
        _tempManifest->setManifestRoot(_tempStoragePath);
        // A manifest download may just have replaced the file at this path with the plain remote
        // manifest, so the record with its per-asset states is written back.
        _tempManifest->saveToFile(_tempManifestPath);
        _tempManifest->collectResumeAssets(&_downloadUnits);
        _totalWaitToDownload = _totalToDownload = int(_downloadUnits.size());
        _downloadResumed = true;
        _updateState = State::READY_TO_UPDATE;
        return;
    }
    if (_tempManifest) {
        // Leftovers of another version go. This also deletes a remote manifest just downloaded
        // there, which is why it is saved again below.
        dropTempFolders();
        if (_tempManifest != _remoteManifest && _tempManifest != _localManifest) _tempManifest->release();
        makeTempFolders();
        _remoteManifest->saveToFile(_tempManifestPath);
    }
    // Shares the pointer without a retain. Download states are therefore recorded in the remote
    // manifest itself, and every release of _tempManifest first compares it with the other two.
    _tempManifest = _remoteManifest;

    auto diff = _localManifest->computeDiff(_remoteManifest);
    // A new version with no changed assets has nothing to download and goes straight to the
    // commit.
    if (diff.empty()) {
        onUpdateSucceeded();
        return;
    }
    const std::string& packageUrl = _remoteManifest->getPackageUrl();
    size_t unchecked = 0;
    for (const auto& [key, entry] : diff) {
        if (entry.type == Manifest::DiffType::DELETED) continue; // removed at commit
        const ManifestAsset& asset = entry.asset;
        // Address and target are joined as they stand, with no '/' added between the parts. The
        // temporary folder mirrors the layout of the assets' paths.
        _downloadUnits.emplace(key, DownloadUnit{packageUrl + asset.path, _tempStoragePath + asset.path, key, asset.size});
        _tempManifest->setAssetDownloadState(key, ManifestAsset::NOT_STARTED);
        if (!isMd5Text(asset.md5)) ++unchecked;
    }
    if (unchecked && md5Check())
        log("AssetsManager: %zu assets of version %s carry no MD5 digest; only the verify callback checks them",
            unchecked, _remoteManifest->getVersion().c_str());
    // Must precede the save: a later start resumes only a record that carries this mark.
    _tempManifest->setUpdating(true);
    makeTempFolders();
    _tempManifest->saveToFile(_tempManifestPath);
    _totalWaitToDownload = _totalToDownload = int(_downloadUnits.size());
    _updateState = State::READY_TO_UPDATE;
}

void AssetsManagerEx::startUpdate() {
    if (_updateState == State::UPDATE_AVAILABLE) prepareUpdate();
    if (_updateState == State::UPDATE_AVAILABLE && _tempManifestUnread) {
        dispatchUpdateEvent(EventCode::UPDATE_FAILED, "", "the update in progress could not be read");
        return;
    }
    // prepareUpdate() may have committed already when nothing differed, in which case the state is
    // no longer READY_TO_UPDATE and there is no batch to start.
    if (_updateState != State::READY_TO_UPDATE) return;
    _updateState = State::UPDATING;
    std::string message =
        _downloadResumed
            ? StringUtils::format("Resuming from previous unfinished update, %d files remains to be finished.",
                                  _totalToDownload)
            : StringUtils::format("Start to update %d files from remote package.", _totalToDownload);
    dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION, "", message);
    batchDownload();
}

void AssetsManagerEx::updateAssets(const DownloadUnits& assets) {
    if (!_inited) {
        dispatchUpdateEvent(EventCode::NO_LOCAL_MANIFEST);
        return;
    }
    if (_updateState == State::UPDATING || !_localManifest || !_localManifest->isLoaded() || !_remoteManifest ||
        !_remoteManifest->isLoaded())
        return;
    // Borrowed without a reference, as in prepareUpdate(), so that download states have somewhere
    // to go.
    if (!_tempManifest) _tempManifest = _remoteManifest;
    _updateState = State::UPDATING;
    _downloadUnits.clear();
    _downloadedSize.clear();
    _percent = _percentByFile = 0;
    _sizeCollected = 0;
    _totalSize = _totalDownloaded = 0;
    _nextSavePoint = 0;
    _totalEnabled = 0;
    _totalWaitToDownload = _totalToDownload = int(assets.size());
    if (!assets.empty()) {
        // _failedUnits is not cleared here. Entries leave it one by one as fileSuccess() settles
        // them, so a unit that fails again still fails the batch.
        _downloadUnits = assets;
        batchDownload();
    } else {
        onDownloadUnitsFinished();
    }
}

void AssetsManagerEx::downloadFailedAssets() {
    // Each retry covers exactly the units recorded by fileError() and not settled since.
    DownloadUnits failed = _failedUnits;
    updateAssets(failed);
}

void AssetsManagerEx::batchDownload() {
    _queue.clear();
    for (const auto& [id, unit] : _downloadUnits) {
        // A size of 0 means unknown; onProgress() adds such a unit once the server has told its
        // length.
        if (unit.size > 0) {
            _totalSize += unit.size;
            _sizeCollected++;
        }
        _queue.push_back(id);
    }
    if (_sizeCollected == _totalToDownload) _totalEnabled = 1;
    queueDownload();
}

void AssetsManagerEx::queueDownload() {
    // The batch ends when every unit has settled, not when the queue is empty: the last downloads,
    // digests and extractions may still be running.
    if (_totalWaitToDownload == 0) {
        onDownloadUnitsFinished();
        return;
    }
    while (_currConcurrentTask < _maxConcurrentTask && !_queue.empty()) {
        std::string id = _queue.back();
        _queue.pop_back();
        _currConcurrentTask++;
        auto it = _downloadUnits.find(id);
        if (it == _downloadUnits.end()) continue;
        const DownloadUnit& unit = it->second;
        // Targets in the temporary folder are prepared without following links. Units given to
        // updateAssets() may point elsewhere, and for those the parent folder is simply created.
        if (unit.storagePath.compare(0, _tempStoragePath.size(), _tempStoragePath) == 0)
            prepareDownloadPath(unit.storagePath.substr(_tempStoragePath.size()));
        else
            _fileUtils->createDirectory(parentPath(unit.storagePath));
        createTask(unit.srcUrl, unit.storagePath, unit.customId, unit.size);
        _tempManifest->setAssetDownloadState(id, ManifestAsset::DOWNLOADING);
    }
    // Save points are fractions of the files done. With 40 files the first save follows file 1
    // (0.025 > 0), and the next follows file 5 (0.125 > 0.1). Saving after each file would rewrite
    // the whole manifest every time.
    if (_percentByFile / 100 > _nextSavePoint) {
        saveTempManifest();
        _nextSavePoint = float(double(_nextSavePoint) + 0.1);
    }
}

void AssetsManagerEx::saveTempManifest() {
    // A failed save point costs only resume precision.
    if (_tempManifest && !_tempManifest->saveToFile(_tempManifestPath))
        log("AssetsManager: save point skipped; an interrupted update may fetch more again");
}

void AssetsManagerEx::fileSuccess(const std::string& customId) {
    if (_tempManifest) _tempManifest->setAssetDownloadState(customId, ManifestAsset::DOWNLOADED);
    _failedUnits.erase(customId);
    // Only members of the current batch move the counters, so a stray identifier cannot end the
    // batch early.
    if (_downloadUnits.count(customId)) {
        _totalWaitToDownload--;
        // Failed units have left the waiting count too, so this is the share of settled files: 10
        // units with 7 waiting give 30.
        _percentByFile = float(_totalToDownload - _totalWaitToDownload) * 100 / float(_totalToDownload);
        dispatchUpdateEvent(EventCode::UPDATE_PROGRESSION);
    }
    dispatchUpdateEvent(EventCode::ASSET_UPDATED, customId);
    // Gives back the download slot, never going below 0. The slot is held through checking and
    // unpacking, so those count against the limit as well.
    _currConcurrentTask = std::max(_currConcurrentTask, 1) - 1;
    queueDownload();
}

void AssetsManagerEx::fileError(const std::string& customId, const std::string& errorStr, int errorCode,
                                int errorCodeInternal) {
    auto unit = _downloadUnits.find(customId);
    if (unit != _downloadUnits.end()) {
        // A failed unit counts as settled, so the others still download. It is kept with its
        // address and path for downloadFailedAssets().
        _totalWaitToDownload--;
        _failedUnits.emplace(customId, unit->second);
    }
    dispatchUpdateEvent(EventCode::ASSET_UPDATE_FAILED, customId, errorStr, errorCode, errorCodeInternal);
    // Marked as not started, so that a resumed update fetches the file again.
    if (_tempManifest) _tempManifest->setAssetDownloadState(customId, ManifestAsset::NOT_STARTED);
    _currConcurrentTask = std::max(_currConcurrentTask, 1) - 1;
    queueDownload();
}

void AssetsManagerEx::onDownloadUnitsFinished() {
    // One failed unit keeps the whole version from being installed. The finished files stay in the
    // temporary folder and the record is saved, so a retry fetches only what is missing.
    if (!_failedUnits.empty()) {
        saveTempManifest();
        _updateState = State::FAILED;
        dispatchUpdateEvent(EventCode::UPDATE_FAILED);
    } else if (_updateState == State::UPDATING) {
        // Reached only while the state is still UPDATING, so a batch that something else has ended
        // is not committed.
        onUpdateSucceeded();
    }
}

// ---- The commit --------------------------------------------------------------------

void AssetsManagerEx::failCommit(const char* what) {
    log("AssetsManager: the update is not installed: %s", what);
    _updateState = State::FAILED;
    dispatchUpdateEvent(EventCode::UPDATE_FAILED);
}

bool AssetsManagerEx::prepareDownloadPath(const std::string& relative) {
    std::vector<std::string> parts = nofollow::split(relative);
    if (parts.empty()) return false;
    // The folder handles keep each step relative to the folder already opened, so a link planted
    // along the way is not followed.
    nofollow::Folder temp = nofollow::openRoot(_tempStoragePath, true);
    // The temporary folder is the update's own: a link or file where a
    // folder belongs goes.
    nofollow::Folder folder = nofollow::openFolder(temp, parts, parts.size() - 1, true,
                                                   [](int parent, const std::string& name, const std::string&) {
                                                       return nofollow::removeAt(parent, name);
                                                   });
    if (!folder.valid()) return false;
    // ".tmp" is the suffix given to the downloader in init(); the two must stay the same. A link
    // under either name would send the download's bytes to wherever it points.
    for (const std::string& name : {parts.back(), parts.back() + ".tmp"})
        if (nofollow::kindAt(folder.fd(), name) == nofollow::Kind::LINK) nofollow::removeAt(folder.fd(), name);
    return true;
}

void AssetsManagerEx::onUpdateSucceeded() {
    Manifest* next = _tempManifest ? _tempManifest : _remoteManifest;
    makeTempFolders();
    // Every file settled: saved so, a commit undone resumes with nothing to
    // fetch.
    saveTempManifest();
    // Cleared before the commit so that the manifest handed over describes a finished version, not
    // one to resume.
    next->setUpdating(false);
    if (!UpdateCommit(_storagePath, _tempStoragePath, _stateStoragePath).run(_localManifest, next)) {
        // Set again so that the next attempt passes the resume test in prepareUpdate().
        next->setUpdating(true);
        return failCommit("the commit was undone");
    }

    // After a resume the temporary manifest is an object of its own and is released here; after a
    // fresh start it is the remote one, which becomes the local one below.
    if (_tempManifest && _tempManifest != _remoteManifest && _tempManifest != _localManifest) {
        _tempManifest->release();
    }
    if (_localManifest) _localManifest->release();
    // The remote manifest's reference moves over without a retain, so _remoteManifest must be set
    // to null. _tempManifest becomes an alias of the local manifest.
    _localManifest = _remoteManifest;
    _tempManifest = _localManifest;
    // The files have moved from the temporary to the storage folder, and the search paths added
    // below have to be built on the new root.
    _localManifest->setManifestRoot(_storagePath);
    _remoteManifest = nullptr;
    _localManifest->prependSearchPaths();
    _updateState = State::UP_TO_DATE;
    // Sent last, so a listener finds the new local manifest, its search paths and the state in
    // place.
    dispatchUpdateEvent(EventCode::UPDATE_FINISHED);
}

} // namespace engine::extension
