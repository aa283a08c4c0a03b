#pragma once
// Downloads into memory (data tasks) or into files (file tasks), with a limit
// on running transfers, progress, resume of interrupted file tasks and four
// callbacks. The transfers run on the engine's one network thread
// (NetworkThread.h), beside the HTTP client's; every report reaches the
// engine thread through engine::getEngineScheduler().
//
// A file task writes into "<storagePath><suffix>" (the resume file, with
// "<storagePath><suffix>.meta" holding the URL and validator it came with)
// and renames it over the target on success. See README.md.
//
// Threads: construction, task creation, callbacks and deletion on the engine
// thread.

#include "engine/network/DownloadTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine::network {

class IDownloaderImpl {
public:
    virtual ~IDownloaderImpl() = default;

    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected, std::function<int64_t(void* buffer, int64_t len)>& transferDataToBuffer)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr,
                       std::vector<unsigned char>& data)>
        onTaskFinish;

    // maxBytes: the task's own file limit, 0 for none.
    virtual std::unique_ptr<IDownloadTask> createPlatformTask(const std::shared_ptr<const DownloadTask>& task,
                                                              uint64_t maxBytes) = 0;
    virtual void abort(const std::unique_ptr<IDownloadTask>& task) = 0;
};

class Downloader {
public:
    Downloader();
    explicit Downloader(const DownloaderHints& hints);
    // Cancels every transfer at once; no callback runs afterwards, not even
    // for results already posted. Partial files stay for a later resume.
    ~Downloader();

    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    std::shared_ptr<const DownloadTask> createDataTask(const std::string& srcUrl, const std::string& identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier = "");
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::map<std::string, std::string>& header,
                                                               const std::string& identifier = "");
    // A file task that fails (-3, its partial file removed) once the file
    // would pass maxBytes (when smaller than getMaxFileBytes()); 0 is no
    // limit of its own. The hot update gives an asset its manifest size.
    std::shared_ptr<const DownloadTask> createDownloadFileTask(const std::string& srcUrl,
                                                               const std::string& storagePath,
                                                               const std::string& identifier, uint64_t maxBytes);

    std::function<void(const DownloadTask& task, std::vector<unsigned char>& data)> onDataTaskSuccess;
    std::function<void(const DownloadTask& task)> onFileTaskSuccess;
    std::function<void(const DownloadTask& task, int64_t bytesReceived, int64_t totalBytesReceived,
                       int64_t totalBytesExpected)>
        onTaskProgress;
    std::function<void(const DownloadTask& task, int errorCode, int errorCodeInternal, const std::string& errorStr)>
        onTaskError;

    // The largest data-task body taken in; a larger one fails the task (-3).
    // Default 256 MiB, or ENGINE_DOWNLOAD_MAX_BODY_MB.
    static void setMaxDataBytes(size_t bytes);
    static size_t getMaxDataBytes();
    // The largest file a file task writes, a resumed part included; a larger
    // body fails the task (-3) and its partial file is removed. Default
    // 1 GiB, or ENGINE_DOWNLOAD_MAX_FILE_MB (whole MiB).
    static void setMaxFileBytes(uint64_t bytes);
    static uint64_t getMaxFileBytes();

private:
    std::shared_ptr<const DownloadTask> fileTask(const std::string& srcUrl, const std::string& storagePath,
                                                 const std::map<std::string, std::string>& header,
                                                 const std::string& identifier, uint64_t maxBytes);
    bool refusedUrl(const DownloadTask& task);

    std::unique_ptr<IDownloaderImpl> _impl;
};

} // namespace engine::network
