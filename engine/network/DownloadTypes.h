#pragma once
// The downloader's plain records: its settings and its tasks (header only:
// the script-value conversions read them too). Behaviour: Downloader.h.
// Threads: plain values; a task's fields are fixed once it is handed out.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace engine::network {

struct DownloaderHints {
    uint32_t countOfMaxProcessingTasks = 6;
    uint32_t timeoutInSeconds = 45;
    std::string tempFileNameSuffix = ".tmp";
};

// The back end's record of a task (engine/network/Downloader.h).
class IDownloadTask {
public:
    virtual ~IDownloadTask() = default;
};

// One download, made by engine::network::Downloader and shared with its back
// end; the task's kind is decided by storagePath alone.
struct DownloadTask {
    static constexpr int ERROR_NONE = 0;
    static constexpr int ERROR_BAD_ARGUMENTS = -1;
    static constexpr int ERROR_FILE_MOVE = -2;
    static constexpr int ERROR_TRANSFER = -3;
    static constexpr int ERROR_CANCELLED = -4;

    DownloadTask() = default;
    DownloadTask(std::string id, std::string url, std::string path = {})
        : identifier(std::move(id)), requestURL(std::move(url)), storagePath(std::move(path)) {}
    virtual ~DownloadTask() = default;

    std::string identifier;
    std::string requestURL;
    // Empty for a download into memory.
    std::string storagePath;
    // Request header fields of a file task, sent in key order.
    std::map<std::string, std::string> header;
    std::unique_ptr<IDownloadTask> platformTask;
};

} // namespace engine::network
