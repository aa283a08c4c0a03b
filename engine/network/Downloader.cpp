#include "engine/network/Downloader.h"

#include "engine/files/FileUtils.h"
#include "engine/files/MakeDirectories.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/foundation/Scheduler.h"
#include "engine/foundation/SchedulerHolder.h"
#include "engine/network/ContentRange.h"
#include "engine/network/HeaderLines.h"
#include "engine/network/NetworkThread.h"
#include "engine/network/ResponseBytes.h"
#include "engine/network/ResponseFraming.h"
#include "platform/net/CurlSetup.h"
#include "platform/net/UrlPolicy.h"
#include "platform/net/TlsTrust.h"
#include "platform/runloop/RunLoop.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

namespace engine::network {

namespace {

constexpr size_t kDefaultMaxDataBytes = size_t(256) << 20;
constexpr uint64_t kDefaultMaxFileBytes = uint64_t(1) << 30;
constexpr uint32_t kDefaultTaskLimit = 6;
constexpr long kReadBufferBytes = 256 << 10;
// A transfer slower than this on average, over its time-out (30 s without
// one), fails: a server that drips a byte now and then would otherwise
// hold the task, and its real-time hold, for ever.
constexpr long kDefaultMinBytesPerSecond = 1024;
constexpr long kDefaultMinSpeedSeconds = 30;

std::atomic<size_t>& maxDataBytes() {
    static std::atomic<size_t> value{[] {
        const char* mb = std::getenv("ENGINE_DOWNLOAD_MAX_BODY_MB");
        long n = mb ? std::strtol(mb, nullptr, 10) : 0;
        return n > 0 ? size_t(n) << 20 : kDefaultMaxDataBytes;
    }()};
    return value;
}

std::atomic<long>& minBytesPerSecond() {
    static std::atomic<long> value{[] {
        const char* text = std::getenv("ENGINE_DOWNLOAD_MIN_BYTES_PER_SECOND");
        long n = text ? std::strtol(text, nullptr, 10) : 0;
        return n > 0 && n <= (1l << 30) ? n : kDefaultMinBytesPerSecond;
    }()};
    return value;
}

std::atomic<uint64_t>& maxFileBytes() {
    static std::atomic<uint64_t> value{[] {
        const char* mb = std::getenv("ENGINE_DOWNLOAD_MAX_FILE_MB");
        long long n = mb ? std::strtoll(mb, nullptr, 10) : 0;
        return n > 0 && n < (1ll << 40) ? uint64_t(n) << 20 : kDefaultMaxFileBytes;
    }()};
    return value;
}

// What the resume file's companion records: the URL and the validator the
// partial body came with, and the file's length as the answer that began it
// announced (a third line, absent when it announced none).
struct ResumeInfo {
    std::string url;
    std::string validator;
    int64_t length = -1;
};

bool readResumeInfo(const std::string& path, ResumeInfo* info) {
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, info->url);
    std::getline(in, info->validator);
    std::string length;
    if (std::getline(in, length) && !length.empty()) {
        char* end = nullptr;
        long long n = std::strtoll(length.c_str(), &end, 10);
        if (end && *end == '\0' && n >= 0) info->length = n;
    }
    return !info->url.empty() && !info->validator.empty();
}

void writeResumeInfo(const std::string& path, const ResumeInfo& info) {
    std::ofstream out(path, std::ios::trunc);
    out << info.url << "\n" << info.validator << "\n";
    if (info.length >= 0) out << info.length << "\n";
}

int64_t fileSize(const std::string& path) {
    struct stat info {};
    if (retryInterrupted([&] { return ::stat(path.c_str(), &info); }) != 0 || !S_ISREG(info.st_mode)) return -1;
    return int64_t(info.st_size);
}

class DownloadTaskCurl : public IDownloadTask {
public:
    explicit DownloadTaskCurl(uint64_t id) : id(id) {}
    uint64_t id;
};

// One transfer. Worker-thread fields while it runs; the atomics are read by
// the engine thread's progress reports.
struct Transfer {
    uint64_t id = 0;
    std::shared_ptr<const DownloadTask> task;
    void* owner = nullptr; // the DownloaderCurl
    std::weak_ptr<Transfer> self;
    bool isFile = false;
    std::optional<platform::net::Url> address; // parsed and judged at creation
    std::string url; // the address without credentials or fragment: logs and the resume companion
    std::map<std::string, std::string> header;
    long timeoutSeconds = 0;
    size_t maxBytes = 0;  // data tasks
    uint64_t maxFile = 0; // file tasks, a resumed part included
    std::unique_ptr<platform::RealTimeHold> hold; // released on the engine thread

    // File tasks.
    std::string target;   // resolved storage path
    std::string partial;  // where the body is written
    std::string metaPath; // empty: no resume
    int64_t resumeFrom = 0;
    std::string sentValidator;
    // The file's length as the answer that began the partial file announced
    // it; -1 when unknown.
    int64_t announced = -1;
    // The file's length a resumed answer's Content-Range gave.
    int64_t rangeComplete = -1;
    FILE* file = nullptr;
    bool restarted = false;

    // Network thread.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    long status = 0;
    ResponseFraming framing;
    std::string etag, lastModified, contentRange;
    bool bodyStarted = false;
    bool tooLarge = false;
    bool writeFailed = false;
    bool restartWanted = false;
    // A 416 whose range says the partial file is the whole file.
    bool partialWhole = false;
    // Why a resumed answer was refused: the task fails, the partial goes.
    std::string refusal;
    std::vector<unsigned char> data;
    char errorText[CURL_ERROR_SIZE] = {};

    std::atomic<int64_t> total{0};
    std::atomic<int64_t> expected{-1};
    std::atomic<bool> progressPending{false};
    int64_t delivered = 0; // engine thread: totalBytesReceived of the last report

    ~Transfer() {
        if (headerList) curl_slist_free_all(headerList);
        if (file) std::fclose(file);
    }
};

} // namespace

// The curl back end: a client of the engine's one network thread
// (NetworkThread.h), whose curl multi handle runs every transfer.
class DownloaderCurl final : public IDownloaderImpl, private NetworkThread::Client {
public:
    explicit DownloaderCurl(const DownloaderHints& hints) : _hints(hints) {
        if (_hints.countOfMaxProcessingTasks == 0) _hints.countOfMaxProcessingTasks = kDefaultTaskLimit;
        _alive = std::make_shared<bool>(true);
    }

    ~DownloaderCurl() override {
        *_alive = false;
        // The network thread lets go of every transfer; the rest goes here.
        _network.detach(*this);
        dropAll();
    }

    std::unique_ptr<IDownloadTask> createPlatformTask(const std::shared_ptr<const DownloadTask>& task,
                                                      uint64_t maxBytes) override {
        auto t = std::make_shared<Transfer>();
        t->id = ++_nextId;
        t->owner = this;
        t->self = t;
        t->task = task;
        // Judged already (refusedUrl); curl gets the serialization.
        t->address = platform::net::readAddress(task->requestURL);
        if (t->address) t->url = t->address->withoutCredentials().href(false);
        t->header = task->header;
        t->isFile = !task->storagePath.empty();
        t->timeoutSeconds = long(_hints.timeoutInSeconds);
        t->maxBytes = maxDataBytes();
        t->maxFile = maxFileBytes();
        if (maxBytes > 0 && maxBytes < t->maxFile) t->maxFile = maxBytes;
        t->hold = std::make_unique<platform::RealTimeHold>();
        std::string failure;
        if (t->isFile) failure = prepareFile(*t);
        auto record = std::make_unique<DownloadTaskCurl>(t->id);
        if (!failure.empty()) {
            std::vector<unsigned char> none;
            post(t, DownloadTask::ERROR_FILE_MOVE, 0, failure, std::move(none));
            return record;
        }
        _network.handOver(*this, [&] { _incoming.push_back(std::move(t)); });
        return record;
    }

    void abort(const std::unique_ptr<IDownloadTask>& record) override {
        auto* curlRecord = dynamic_cast<DownloadTaskCurl*>(record.get());
        if (!curlRecord) return;
        uint64_t id = curlRecord->id;
        _network.handOver(*this, [&] { _aborts.push_back(id); });
    }

private:
    // NetworkThread::Client.
    void collect() override {
        _fresh.swap(_incoming);
        _freshAborts.swap(_aborts);
    }

    void startTransfers(CURLM* multi) override {
        for (auto& t : _fresh) _waiting.push_back(std::move(t));
        _fresh.clear();
        for (uint64_t id : _freshAborts) cancel(multi, id);
        _freshAborts.clear();
        while (_running.size() < _hints.countOfMaxProcessingTasks && !_waiting.empty()) {
            std::shared_ptr<Transfer> next = std::move(_waiting.front());
            _waiting.pop_front();
            start(multi, std::move(next));
        }
    }

    void transferEnded(CURLM* multi, CURL* easy, CURLcode result) override {
        auto it = std::find_if(_running.begin(), _running.end(),
                               [easy](const std::shared_ptr<Transfer>& t) { return t->easy == easy; });
        if (it == _running.end()) return;
        std::shared_ptr<Transfer> t = std::move(*it);
        _running.erase(it);
        finish(multi, std::move(t), result);
        // The freed slot takes the oldest waiting task in the next pass, at once.
        if (!_waiting.empty()) _network.passAgain();
    }

    void endPass() override {}

    void removeTransfers(CURLM* multi) override {
        for (auto& t : _running) {
            if (!t->easy) continue;
            curl_multi_remove_handle(multi, t->easy);
            curl_easy_cleanup(t->easy);
            t->easy = nullptr;
        }
    }

    void dropAfterStop() override { dropAll(); }

    // Drops every task without a callback; their handles are gone already.
    // Partial files stay for a later resume.
    void dropAll() {
        std::vector<std::shared_ptr<Transfer>> left;
        left.insert(left.end(), _running.begin(), _running.end());
        left.insert(left.end(), _waiting.begin(), _waiting.end());
        left.insert(left.end(), _fresh.begin(), _fresh.end());
        left.insert(left.end(), _incoming.begin(), _incoming.end());
        for (auto& t : left) {
            if (t->file) {
                std::fclose(t->file);
                t->file = nullptr;
            }
            // Without a resume file the temporary file is of no further use.
            if (t->isFile && t->metaPath.empty() && !t->partial.empty()) removeRetryingInterrupted(t->partial.c_str());
        }
        _running.clear();
        _waiting.clear();
        _fresh.clear();
        _incoming.clear();
        _freshAborts.clear();
        _aborts.clear();
    }

    // Resolves the target and picks the file the body goes to.
    std::string prepareFile(Transfer& t) {
        namespace fs = std::filesystem;
        const std::string& path = t.task->storagePath;
        if (path.compare(0, 7, "file://") == 0) return "Downloader: a file:// storage path is not supported";
        std::string target = path;
        if (path[0] != '/') {
            FileUtils* files = FileUtils::getInstance();
            std::string base = files ? files->getWritablePath() : std::string();
            if (base.empty()) return "Downloader: no writable path for " + path;
            if (base.back() != '/') base += '/';
            target = base + path;
        }
        t.target = target;
        std::string failedAt;
        if (int error = makeDirectories(fs::path(target).parent_path().string(), &failedAt))
            return "Downloader: cannot make the folder of " + target + " (" + failedAt + ": " + strerrordesc_np(error) +
                   ")";
        if (_hints.tempFileNameSuffix.empty()) {
            // No resume: a fresh temporary file beside the target.
            static std::atomic<uint64_t> counter{0};
            t.partial = target + ".download-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
            return "";
        }
        t.partial = target + _hints.tempFileNameSuffix;
        t.metaPath = t.partial + ".meta";
        std::string partialFolder = fs::path(t.partial).parent_path().string();
        if (!partialFolder.empty()) {
            struct stat folder {};
            int error = retryInterrupted([&] { return ::stat(partialFolder.c_str(), &folder); }) != 0 ? errno
                        : S_ISDIR(folder.st_mode)                                                      ? 0
                                                                                                        : ENOTDIR;
            if (error != 0)
                return "Downloader: no folder for " + t.partial + " (" + partialFolder + ": " + strerrordesc_np(error) +
                       ")";
        }
        ResumeInfo info;
        int64_t have = fileSize(t.partial);
        // A partial file already past the limit is not continued: a new
        // answer starts over.
        if (t.header.empty() && have > 0 && uint64_t(have) <= t.maxFile && readResumeInfo(t.metaPath, &info) &&
            info.url == t.url) {
            t.resumeFrom = have;
            t.sentValidator = info.validator;
            t.announced = info.length;
        }
        return "";
    }

    void cancel(CURLM* multi, uint64_t id) {
        auto match = [id](const std::shared_ptr<Transfer>& t) { return t->id == id; };
        std::shared_ptr<Transfer> t;
        if (auto it = std::find_if(_running.begin(), _running.end(), match); it != _running.end()) {
            t = std::move(*it);
            _running.erase(it);
        } else if (auto w = std::find_if(_waiting.begin(), _waiting.end(), match); w != _waiting.end()) {
            t = std::move(*w);
            _waiting.erase(w);
        }
        if (!t) return;
        release(multi, *t, false);
        post(t, DownloadTask::ERROR_TRANSFER, DownloadTask::ERROR_CANCELLED, "downloadFile:fail abort", {});
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* user) {
        Transfer* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        std::string_view line(data, n);
        if (!t->framing.addLine(line)) {
            t->refusal = "Downloader: " + t->framing.problem();
            return 0;
        }
        if (line.substr(0, 5) == "HTTP/") {
            // A new response (redirect or interim): only the last one counts.
            t->etag.clear();
            t->lastModified.clear();
            t->contentRange.clear();
            return n;
        }
        std::string_view name, value;
        if (!splitHeaderLine(line, name, value)) return n;
        auto is = [&name](const char* wanted) {
            return name.size() == std::strlen(wanted) && strncasecmp(name.data(), wanted, name.size()) == 0;
        };
        if (is("ETag")) t->etag = value;
        else if (is("Last-Modified")) t->lastModified = value;
        else if (is("Content-Range")) t->contentRange = value;
        return n;
    }

    // Decides, at the first body byte, where the body goes.
    static bool beginBody(Transfer* t) {
        t->bodyStarted = true;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->status);
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (!t->isFile) {
            if (length > 0 && uint64_t(length) > t->maxBytes) {
                t->tooLarge = true;
                return false;
            }
            // One allocation for a body of announced length.
            if (length > 0) t->data.reserve(size_t(length));
            // Known before the first report: a report never repeats its count.
            if (length > 0) t->expected = int64_t(length);
            return true;
        }
        bool resumed = false;
        if (t->resumeFrom > 0) {
            ResumeState state{t->resumeFrom, t->announced, t->maxFile};
            switch (judgeResumedAnswer(t->status, t->contentRange, int64_t(length), state, &t->rangeComplete)) {
            case ResumeVerdict::Append:
                resumed = true;
                break;
            case ResumeVerdict::Whole:
                t->partialWhole = true;
                return false;
            case ResumeVerdict::Fresh:
                break;
            case ResumeVerdict::Restart:
                t->restartWanted = true;
                return false;
            case ResumeVerdict::Refuse:
                t->refusal = "Downloader: the range of a resumed answer (\"" + engine::clipForLog(t->contentRange, 80) +
                             "\") does not complete the partial file of " + std::to_string(t->resumeFrom) + " bytes";
                if (t->announced >= 0) t->refusal += " of " + std::to_string(t->announced);
                return false;
            case ResumeVerdict::TooLarge:
                t->tooLarge = true;
                return false;
            case ResumeVerdict::Failed:
                return true; // discarded; the task fails
            }
        } else if (t->status >= 400) {
            return true; // discarded; the task fails
        } else if (t->status == 206) {
            // A range we did not ask for: ask again.
            t->restartWanted = true;
            return false;
        }
        if (!resumed) {
            t->resumeFrom = 0;
            t->announced = length >= 0 ? int64_t(length) : -1;
        }
        if (length >= 0 && uint64_t(t->resumeFrom) + uint64_t(length) > t->maxFile) {
            t->tooLarge = true;
            return false;
        }
        t->file = std::fopen(t->partial.c_str(), resumed ? "ab" : "wb");
        if (!t->file) {
            t->writeFailed = true;
            return false;
        }
        // curl hands the body over in pieces of 16 KiB at most: through
        // stdio's default 4 KiB buffer that is two writes a piece. One buffer
        // the size of the body (up to the read size) writes it in a few calls.
        size_t buffer = length > 0 ? size_t(std::min<curl_off_t>(length, kReadBufferBytes)) : size_t(kReadBufferBytes);
        std::setvbuf(t->file, nullptr, _IOFBF, std::max<size_t>(buffer, BUFSIZ));
        if (!t->metaPath.empty()) {
            std::string validator = !t->etag.empty() ? t->etag : t->lastModified;
            if (validator.empty()) removeRetryingInterrupted(t->metaPath.c_str());
            else if (!resumed) writeResumeInfo(t->metaPath, {t->url, validator, t->announced});
        }
        t->total = t->resumeFrom;
        if (length > 0) t->expected = t->resumeFrom + int64_t(length);
        return true;
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        Transfer* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        // What curl passes on after a 101 nobody asked for is no answer.
        if (t->framing.interim()) return n;
        if (!t->bodyStarted && !beginBody(t)) return 0;
        if (t->isFile) {
            if (t->status >= 400) return n;
            if (uint64_t(t->total) + n > t->maxFile) {
                t->tooLarge = true;
                return 0;
            }
            if (std::fwrite(data, 1, n, t->file) != n) {
                t->writeFailed = true;
                return 0;
            }
        } else {
            if (t->data.size() + n > t->maxBytes) {
                t->tooLarge = true;
                return 0;
            }
            reserveBodyRoom(t->data, n, t->maxBytes);
            t->data.insert(t->data.end(), data, data + n);
        }
        t->total += int64_t(n);
        if (!t->progressPending) {
            if (auto self = t->self.lock()) static_cast<DownloaderCurl*>(t->owner)->reportProgress(self);
        }
        return n;
    }

    void start(CURLM* multi, std::shared_ptr<Transfer> t) {
        CURL* easy = curl_easy_init();
        if (!easy) {
            post(t, DownloadTask::ERROR_TRANSFER, 0, "cannot start a transfer", {});
            return;
        }
        t->easy = easy;
        t->status = 0;
        t->framing = ResponseFraming(std::any_of(t->header.begin(), t->header.end(), [](const auto& entry) {
            return ResponseFraming::isUpgradeLine(entry.first + ":");
        }));
        t->bodyStarted = false;
        t->restartWanted = false;
        if (!platform::net::applyCommonOptions(easy) || !platform::net::applyTrust(easy, nullptr)) {
            curl_easy_cleanup(easy);
            t->easy = nullptr;
            post(t, DownloadTask::ERROR_TRANSFER, 0, "Downloader: curl refused the transfer's settings (protocols, TLS trust)", {});
            return;
        }
        if (!t->address || !platform::net::applyAddress(easy, *t->address)) {
            curl_easy_cleanup(easy);
            t->easy = nullptr;
            post(t, DownloadTask::ERROR_TRANSFER, 0, "Downloader: curl refused the transfer's address", {});
            return;
        }
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
        // Larger reads: fewer body callbacks and file writes for big bodies.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReadBufferBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        // Connecting within the time-out; then at least the least speed on
        // average over the time-out (30 s without one): a stretch without
        // data fails as before, and so does a drip.
        if (t->timeoutSeconds > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, t->timeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, minBytesPerSecond().load());
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, t->timeoutSeconds > 0 ? t->timeoutSeconds : kDefaultMinSpeedSeconds);
        for (const auto& [name, value] : t->header)
            t->headerList = curl_slist_append(t->headerList, (name + ": " + value).c_str());
        if (t->resumeFrom > 0) {
            t->headerList = curl_slist_append(t->headerList, ("Range: bytes=" + std::to_string(t->resumeFrom) + "-").c_str());
            t->headerList = curl_slist_append(t->headerList, ("If-Range: " + t->sentValidator).c_str());
        }
        if (t->headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headerList);
        NetworkThread::setOwner(easy, this);
        _running.push_back(t);
        curl_multi_add_handle(multi, easy);
    }

    // Removes the handle; closes the file.
    void release(CURLM* multi, Transfer& t, bool removeHandleOnly) {
        if (t.easy) {
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headerList) {
            curl_slist_free_all(t.headerList);
            t.headerList = nullptr;
        }
        if (removeHandleOnly) return;
        if (t.file) {
            std::fclose(t.file);
            t.file = nullptr;
        }
        if (t.isFile && t.metaPath.empty() && !t.partial.empty()) removeRetryingInterrupted(t.partial.c_str());
    }

    // Removes the partial file and its companion: nothing later resumes it.
    static void dropPartial(Transfer& t) {
        if (t.file) {
            std::fclose(t.file);
            t.file = nullptr;
        }
        if (!t.partial.empty()) removeRetryingInterrupted(t.partial.c_str());
        if (!t.metaPath.empty()) removeRetryingInterrupted(t.metaPath.c_str());
    }

    void finish(CURLM* multi, std::shared_ptr<Transfer> t, CURLcode result) {
        if (!t->bodyStarted && result == CURLE_OK && !t->framing.interim()) {
            // An empty body: nothing was decided yet.
            beginBody(t.get());
        }
        if (t->restartWanted && !t->restarted) {
            // The answer does not fit our partial body: it goes, and the
            // request goes again without a range.
            release(multi, *t, true);
            dropPartial(*t);
            t->restarted = true;
            t->resumeFrom = 0;
            t->announced = -1;
            t->sentValidator.clear();
            start(multi, std::move(t));
            return;
        }
        std::string error;
        int code = DownloadTask::ERROR_NONE;
        int internal = 0;
        bool drop = false; // the partial file is of no use for a resume
        if (t->partialWhole) {
            // The partial file already holds the whole body.
            t->total = t->resumeFrom;
        } else if (t->tooLarge) {
            code = DownloadTask::ERROR_TRANSFER;
            const uint64_t limit = t->isFile ? t->maxFile : uint64_t(t->maxBytes);
            error = "Downloader: body larger than " + std::to_string(limit) + " bytes";
            drop = true;
        } else if (!t->refusal.empty()) {
            code = DownloadTask::ERROR_TRANSFER;
            error = t->refusal;
            drop = true;
        } else if (t->writeFailed) {
            code = DownloadTask::ERROR_FILE_MOVE;
            error = "Downloader: cannot write " + t->partial + ": " + std::strerror(errno);
        } else if (t->restartWanted) {
            code = DownloadTask::ERROR_TRANSFER;
            error = "Downloader: a partial answer (206) to a request without a range";
        } else if (result != CURLE_OK) {
            code = DownloadTask::ERROR_TRANSFER;
            internal = int(result);
            error = t->errorText[0] ? t->errorText : curl_easy_strerror(result);
        } else if (t->framing.interim()) {
            code = DownloadTask::ERROR_TRANSFER;
            error = "Downloader: no final answer after the interim " + std::to_string(t->framing.status());
            drop = true;
        } else if (t->isFile && t->status >= 400) {
            code = DownloadTask::ERROR_TRANSFER;
            char text[512];
            std::snprintf(text, sizeof text, "Downloader: Failed to download %s with status code (%d)",
                          engine::urlForLog(t->url).c_str(),
                          int(t->status));
            error = text;
        } else if (t->rangeComplete >= 0 && t->total != t->rangeComplete) {
            // The answer ended before (or after) the end its range named.
            code = DownloadTask::ERROR_TRANSFER;
            error = "Downloader: the resumed file has " + std::to_string(int64_t(t->total)) + " bytes, its range " +
                    std::to_string(t->rangeComplete);
            drop = true;
        }
        release(multi, *t, true);
        if (t->file) {
            bool flushed = std::fflush(t->file) == 0;
            std::fclose(t->file);
            t->file = nullptr;
            if (!flushed && code == DownloadTask::ERROR_NONE) {
                code = DownloadTask::ERROR_FILE_MOVE;
                error = "Downloader: cannot write " + t->partial;
            }
        }
        if (t->isFile && code == DownloadTask::ERROR_NONE) {
            // A complete file replaces the target in one step.
            if (renameRetryingInterrupted(t->partial.c_str(), t->target.c_str()) != 0) {
                code = DownloadTask::ERROR_FILE_MOVE;
                internal = errno;
                error = std::strerror(errno);
            } else if (!t->metaPath.empty()) {
                removeRetryingInterrupted(t->metaPath.c_str());
            }
        }
        if (t->isFile && code != DownloadTask::ERROR_NONE && (drop || t->metaPath.empty())) dropPartial(*t);
        std::vector<unsigned char> data;
        if (code == DownloadTask::ERROR_NONE && !t->isFile) data = std::move(t->data);
        std::vector<unsigned char>().swap(t->data);
        if (code == DownloadTask::ERROR_NONE) {
            int64_t done = t->total;
            if (t->expected < done) t->expected = done;
        }
        post(t, code, internal, error, std::move(data));
    }

public:
    // A progress report, at most one queued per task.
    void reportProgress(const std::shared_ptr<Transfer>& t) {
        if (t->progressPending.exchange(true)) return;
        std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
        if (!scheduler) return;
        std::weak_ptr<bool> alive = _alive;
        scheduler->performFunctionInEngineThread([this, alive, t] {
            t->progressPending = false;
            auto token = alive.lock();
            if (!token || !*token) return;
            deliverProgress(*t);
        });
    }

private:
    void deliverProgress(Transfer& t) {
        int64_t total = t.total;
        if (total == t.delivered) return;
        int64_t delta = total - t.delivered;
        t.delivered = total;
        if (onTaskProgress) {
            std::function<int64_t(void*, int64_t)> none;
            onTaskProgress(*t.task, delta, total, t.expected, none);
        }
    }

    // Posts the outcome; a final progress report with the final counts goes first.
    void post(const std::shared_ptr<Transfer>& t, int code, int internal, std::string error,
              std::vector<unsigned char> data) {
        std::shared_ptr<Scheduler> scheduler = getEngineScheduler();
        if (!scheduler) return;
        std::weak_ptr<bool> alive = _alive;
        std::unique_ptr<platform::RealTimeHold> hold = std::move(t->hold);
        scheduler->performFunctionInEngineThread(
            [this, alive, t, code, internal, error = std::move(error), data = std::move(data),
             hold = std::shared_ptr<platform::RealTimeHold>(std::move(hold))]() mutable {
                auto token = alive.lock();
                if (!token || !*token) return;
                if (code == DownloadTask::ERROR_NONE) deliverProgress(*t);
                if (onTaskFinish) onTaskFinish(*t->task, code, internal, error, data);
            });
    }

    DownloaderHints _hints;
    std::shared_ptr<bool> _alive;
    uint64_t _nextId = 0;

    NetworkThread& _network = NetworkThread::instance();

    // Under the network thread's hand-over lock.
    std::vector<std::shared_ptr<Transfer>> _incoming;
    std::vector<uint64_t> _aborts;

    // Network thread (the engine thread once detached or stopped).
    std::vector<std::shared_ptr<Transfer>> _fresh;
    std::vector<uint64_t> _freshAborts;
    std::vector<std::shared_ptr<Transfer>> _running;
    std::deque<std::shared_ptr<Transfer>> _waiting;
};

Downloader::Downloader() : Downloader(DownloaderHints{}) {}

Downloader::Downloader(const DownloaderHints& hints) : _impl(std::make_unique<DownloaderCurl>(hints)) {
    _impl->onTaskProgress = [this](const DownloadTask& task, int64_t received, int64_t total, int64_t expected,
                                   std::function<int64_t(void*, int64_t)>&) {
        // A copy: the callback may replace itself while it runs.
        if (auto callback = onTaskProgress) callback(task, received, total, expected);
    };
    _impl->onTaskFinish = [this](const DownloadTask& task, int code, int internal, const std::string& error,
                                 std::vector<unsigned char>& data) {
        if (code != DownloadTask::ERROR_NONE) {
            if (auto callback = onTaskError) callback(task, code, internal, error);
        } else if (!task.storagePath.empty()) {
            if (auto callback = onFileTaskSuccess) callback(task);
        } else if (auto callback = onDataTaskSuccess) {
            callback(task, data);
        }
    };
}

Downloader::~Downloader() { _impl.reset(); }

void Downloader::setMaxDataBytes(size_t bytes) { maxDataBytes() = bytes; }
size_t Downloader::getMaxDataBytes() { return maxDataBytes(); }
void Downloader::setMaxFileBytes(uint64_t bytes) { maxFileBytes() = bytes; }
uint64_t Downloader::getMaxFileBytes() { return maxFileBytes(); }

// An address that is not an absolute http or https one (a relative one:
// the Downloader has no base to resolve it against), or names a placeholder
// host, fails its task at once, as an empty one does: nothing is sent and
// no name looked up.
bool Downloader::refusedUrl(const DownloadTask& task) {
    std::string why;
    std::optional<platform::net::Url> url = platform::net::readAddress(task.requestURL, &why);
    if (url && url->scheme() != "http" && url->scheme() != "https") why = "only http and https are downloaded";
    else if (url) platform::net::isUsableAddress(*url, &why);
    if (why.empty()) return false;
    if (onTaskError) onTaskError(task, DownloadTask::ERROR_BAD_ARGUMENTS, 0, "URL refused: " + why);
    return true;
}

std::shared_ptr<const DownloadTask> Downloader::createDataTask(const std::string& srcUrl, const std::string& identifier) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->identifier = identifier;
    if (srcUrl.empty()) {
        if (onTaskError) onTaskError(*task, DownloadTask::ERROR_BAD_ARGUMENTS, 0, "URL or is empty.");
        return nullptr;
    }
    if (refusedUrl(*task)) return nullptr;
    task->platformTask = _impl->createPlatformTask(task, 0);
    return task;
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier) {
    return fileTask(srcUrl, storagePath, {}, identifier, 0);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::map<std::string, std::string>& header,
                                                                       const std::string& identifier) {
    return fileTask(srcUrl, storagePath, header, identifier, 0);
}

std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& srcUrl,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier, uint64_t maxBytes) {
    return fileTask(srcUrl, storagePath, {}, identifier, maxBytes);
}

std::shared_ptr<const DownloadTask> Downloader::fileTask(const std::string& srcUrl, const std::string& storagePath,
                                                         const std::map<std::string, std::string>& header,
                                                         const std::string& identifier, uint64_t maxBytes) {
    auto task = std::make_shared<DownloadTask>();
    task->requestURL = srcUrl;
    task->storagePath = storagePath;
    task->identifier = identifier;
    task->header = header;
    if (srcUrl.empty() || storagePath.empty()) {
        if (onTaskError) onTaskError(*task, DownloadTask::ERROR_BAD_ARGUMENTS, 0, "URL or storage path is empty.");
        return nullptr;
    }
    if (refusedUrl(*task)) return nullptr;
    task->platformTask = _impl->createPlatformTask(task, maxBytes);
    return task;
}

} // namespace engine::network
