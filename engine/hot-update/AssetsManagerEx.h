#pragma once
// The hot-update manager: checks a server for a newer version, downloads the
// changed assets into "<storage>_temp/" with progress and resume, checks
// (MD5, then the verify callback) and extracts them, and commits them into
// the storage folder (UpdateCommit: the old version or the new one whole at
// any stop). The update's own files live in "<storage>_state/", where no
// asset path or archive entry reaches. See README.md for states, events and
// settings.
// Threads: engine thread; digests and extractions run on AsyncTaskPool
// workers and come back through the engine scheduler.

#include "engine/foundation/Ref.h"
#include "engine/hot-update/Manifest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class FileUtils;
namespace network {
class Downloader;
struct DownloadTask;
} // namespace network
} // namespace engine

namespace engine::extension {

class AssetsManagerEx;

class EventAssetsManagerEx : public Ref {
public:
    enum class EventCode {
        NO_LOCAL_MANIFEST = 0,
        MANIFEST_DOWNLOAD_FAILED = 1,
        MANIFEST_PARSE_FAILED = 2,
        NEW_VERSION_FOUND = 3,
        ALREADY_UP_TO_DATE = 4,
        UPDATE_PROGRESSION = 5,
        ASSET_UPDATED = 6,
        ASSET_UPDATE_FAILED = 7,
        UPDATE_FINISHED = 8,
        UPDATE_FAILED = 9,
        DECOMPRESS_FAILED = 10
    };

    // Retains the manager (null allowed): an event a script keeps reads the
    // manager's counters later.
    EventAssetsManagerEx(const std::string& eventName, AssetsManagerEx* manager, EventCode code,
                         const std::string& assetId = "", const std::string& message = "", int curleCode = 0,
                         int curlmCode = 0);
    ~EventAssetsManagerEx() override;

    EventCode getEventCode() const { return _code; }
    int getCURLECode() const { return _curleCode; }
    int getCURLMCode() const { return _curlmCode; }
    const std::string& getMessage() const { return _message; }
    const std::string& getAssetId() const { return _assetId; }
    AssetsManagerEx* getAssetsManagerEx() const { return _manager; }
    bool isResuming() const;
    float getPercent() const;
    float getPercentByFile() const;
    double getDownloadedBytes() const;
    double getTotalBytes() const;
    int getDownloadedFiles() const;
    int getTotalFiles() const;

private:
    EventCode _code;
    AssetsManagerEx* _manager;
    std::string _message;
    std::string _assetId;
    int _curleCode;
    int _curlmCode;
};

class AssetsManagerEx : public Ref {
public:
    enum class State {
        NOT_INITIALIZED = 0,
        NOT_CHECKED = 1,
        VERSION_DOWNLOAD_PENDING = 2,
        DOWNLOADING_VERSION = 3,
        VERSION_DOWNLOADED = 4,
        MANIFEST_DOWNLOAD_PENDING = 5,
        DOWNLOADING_MANIFEST = 6,
        MANIFEST_DOWNLOADED = 7,
        UPDATE_AVAILABLE = 8,
        READY_TO_UPDATE = 9,
        UPDATING = 10,
        UP_TO_DATE = 12,
        FAILED = 13
    };

    using VersionCompareHandle = engine::extension::VersionCompareHandle;
    using VerifyCallback = std::function<bool(const std::string& path, ManifestAsset asset)>;
    using EventCallback = std::function<void(EventAssetsManagerEx*)>;

    static const std::string VERSION_ID;
    static const std::string MANIFEST_ID;

    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath);
    AssetsManagerEx(const std::string& manifestUrl, const std::string& storagePath, VersionCompareHandle handle);
    ~AssetsManagerEx() override;

    // Autoreleased; null when it cannot be made.
    static AssetsManagerEx* create(const std::string& manifestUrl, const std::string& storagePath);

    void checkUpdate();
    void update();
    void prepareUpdate();
    void downloadFailedAssets();

    bool loadLocalManifest(const std::string& manifestUrl);
    bool loadLocalManifest(Manifest* localManifest, const std::string& storagePath);
    bool loadRemoteManifest(Manifest* remoteManifest);

    State getState() const { return _updateState; }
    const std::string& getStoragePath() const { return _storagePath; }
    const Manifest* getLocalManifest() const { return _localManifest; }
    const Manifest* getRemoteManifest() const { return _remoteManifest; }
    Manifest* localManifest() const { return _localManifest; }
    Manifest* remoteManifest() const { return _remoteManifest; }
    bool isResuming() const { return _downloadResumed; }
    double getTotalBytes() const { return _totalSize; }
    double getDownloadedBytes() const { return _totalDownloaded; }
    int getTotalFiles() const { return _totalToDownload; }
    int getDownloadedFiles() const { return _totalToDownload - _totalWaitToDownload; }
    int getMaxConcurrentTask() const { return _maxConcurrentTask; }
    void setMaxConcurrentTask(int max) { _maxConcurrentTask = max; }
    // Fractions (0..1) as the events give them.
    float percentOfBytes() const { return float(_totalDownloaded / _totalSize); }
    float percentOfFiles() const { return float(getDownloadedFiles()) / float(_totalToDownload); }

    void setEventCallback(EventCallback callback) { _eventCallback = std::move(callback); }
    void setVerifyCallback(VerifyCallback callback) { _verifyCallback = std::move(callback); }
    void setVersionCompareHandle(VersionCompareHandle handle) { _versionCompareHandle = std::move(handle); }

    // Settings (process-wide). The native MD5 check of assets whose "md5" is
    // 32 hexadecimal digits: on by default, ENGINE_HOTUPDATE_MD5_CHECK=0.
    static void setNativeMd5Check(bool enabled);
    static bool getNativeMd5Check();
    // Bytes one archive may extract: 2 GiB by default,
    // ENGINE_HOTUPDATE_MAX_ARCHIVE_MB.
    static void setMaxArchiveBytes(uint64_t bytes);
    static uint64_t getMaxArchiveBytes();
    // Entries one archive may hold: 65535 by default,
    // ENGINE_HOTUPDATE_MAX_ARCHIVE_ENTRIES.
    static void setMaxArchiveEntries(uint64_t entries);
    static uint64_t getMaxArchiveEntries();
    // Test hook: called after each rename of a commit with the count so far
    // (a test ends the process there); false fails the commit at that point.
    static void setCommitStepHookForTesting(std::function<bool(int step)> hook);

private:
    enum class UpdateEntry : uint8_t { NONE = 0, CHECK = 1, UPDATE = 2 };
    using EventCode = EventAssetsManagerEx::EventCode;

    void init(const std::string& manifestUrl, const std::string& storagePath);
    bool setStoragePath(const std::string& storagePath);
    void initManifests();
    bool readTempManifest();
    Manifest* readInstalledManifest(bool* unreadable);
    bool settleLocalManifest(Manifest* cached);
    void dispatchUpdateEvent(EventCode code, const std::string& assetId = "", const std::string& message = "",
                             int curleCode = 0, int curlmCode = 0);
    void downloadVersion();
    void parseVersion();
    void downloadManifest();
    void parseManifest();
    void startUpdate();
    void updateAssets(const DownloadUnits& assets);
    void batchDownload();
    void queueDownload();
    void fileSuccess(const std::string& customId);
    void fileError(const std::string& customId, const std::string& errorStr, int errorCode = 0,
                   int errorCodeInternal = 0);
    void onDownloadUnitsFinished();
    void onUpdateSucceeded();
    void failCommit(const char* what);
    void verifyAndSettle(const std::string& customId, const std::string& storagePath);
    void decompressDownloadedZip(const std::string& customId, const std::string& storagePath);
    void createTask(const std::string& url, const std::string& path, const std::string& id, double size = 0);
    void saveTempManifest();
    // The state folder before the temporary folder is made, and after it is
    // removed: a temporary folder alone is one that older builds wrote.
    void makeTempFolders();
    void dropTempFolders();
    // Moves the update state that older builds kept in the temporary folder
    // into the state folder.
    void adoptOlderState();
    // The download's folders in the temporary folder are real folders, and
    // no link stands at the file or its partial download.
    bool prepareDownloadPath(const std::string& relative);

    void onError(const network::DownloadTask& task, int errorCode, int errorCodeInternal,
                 const std::string& errorStr);
    void onProgress(double total, double downloaded, const std::string& url, const std::string& customId);
    void onSuccess(const std::string& srcUrl, const std::string& storagePath, const std::string& customId);

    FileUtils* _fileUtils = nullptr;
    State _updateState = State::NOT_INITIALIZED;
    std::shared_ptr<network::Downloader> _downloader;
    bool _storageRefused = false;
    std::string _storagePath;
    std::string _tempStoragePath;
    std::string _stateStoragePath;
    std::string _cacheVersionPath;
    std::string _cacheManifestPath;
    std::string _tempManifestPath;
    std::string _manifestUrl;
    Manifest* _localManifest = nullptr;
    Manifest* _tempManifest = nullptr;
    Manifest* _remoteManifest = nullptr;
    UpdateEntry _updateEntry = UpdateEntry::NONE;
    DownloadUnits _downloadUnits;
    DownloadUnits _failedUnits;
    std::vector<std::string> _queue;
    bool _downloadResumed = false;
    int _maxConcurrentTask = 32;
    int _currConcurrentTask = 0;
    float _percent = 0;
    float _percentByFile = 0;
    int _totalEnabled = 0;
    int _sizeCollected = 0;
    double _totalSize = 0;
    double _totalDownloaded = 0;
    std::unordered_map<std::string, double> _downloadedSize;
    int _totalToDownload = 0;
    int _totalWaitToDownload = 0;
    float _nextSavePoint = 0;
    bool _plainHttpWarned = false;
    // Files of DELETED assets, removed at commit.
    std::vector<std::string> _deletedPaths;
    VersionCompareHandle _versionCompareHandle;
    VerifyCallback _verifyCallback;
    EventCallback _eventCallback;
    bool _inited = false;
    // The update in progress was there and could not be read (readTempManifest).
    bool _tempManifestUnread = false;
};

} // namespace engine::extension
