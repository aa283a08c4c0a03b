#pragma once
// The download baseline a user writing a bare loop would pick: libcurl's
// multi interface driven on the calling thread, at most `limit` transfers at
// once (a new one starts as one ends, as curl's --parallel-max does), each
// body written to its file with fwrite. One multi handle per call, so its
// connections are reused within the call as our downloader's are within one
// downloader. Header only: the download pairs and hot_update share it.
// Runs on the calling thread only; `finished` (when given) is called there
// with a job's index as soon as its file is written and closed.

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct CurlJob {
    std::string url;
    std::string path;
};

namespace detail {

inline size_t writeToFile(char* data, size_t size, size_t count, void* file) {
    return fwrite(data, size, count, static_cast<FILE*>(file));
}

} // namespace detail

// Downloads every job into its path (parent folders made when
// `createFolders`); false when any transfer failed (HTTP status 400 and up
// included) or a file could not be written. `bufferBytes`: the receive
// buffer of each transfer (CURLOPT_BUFFERSIZE).
inline bool curlMultiDownload(const std::vector<CurlJob>& jobs, long limit, long bufferBytes,
                              bool createFolders = false, const std::function<void(size_t)>& finished = {}) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return false;
    CURLM* multi = curl_multi_init();
    if (!multi) return false;
    bool ok = true;
    size_t next = 0;
    std::vector<std::pair<CURL*, size_t>> running; // with its job's index
    auto start = [&](size_t index) {
        const CurlJob& job = jobs[index];
        if (createFolders) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(job.path).parent_path(), ec);
        }
        FILE* file = fopen(job.path.c_str(), "wb");
        CURL* easy = file ? curl_easy_init() : nullptr;
        if (!easy) {
            if (file) fclose(file);
            ok = false;
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, job.url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, detail::writeToFile);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, file);
        curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, bufferBytes);
        curl_multi_add_handle(multi, easy);
        running.emplace_back(easy, index);
    };
    while (ok && (next < jobs.size() || !running.empty())) {
        while (ok && running.size() < size_t(limit) && next < jobs.size()) start(next++);
        int active = 0;
        if (curl_multi_perform(multi, &active) != CURLM_OK) ok = false;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            bool done = message->data.result == CURLE_OK;
            FILE* file = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&file));
            if (file && fclose(file) != 0) done = false;
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            const auto at = std::find_if(running.begin(), running.end(), [easy](const auto& r) { return r.first == easy; });
            const size_t index = at->second;
            running.erase(at);
            if (!done) ok = false;
            else if (finished) finished(index);
        }
        if (ok && !running.empty() && (next >= jobs.size() || running.size() >= size_t(limit)))
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers left after a failure.
    for (const auto& entry : running) {
        CURL* easy = entry.first;
        FILE* file = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&file));
        if (file) fclose(file);
        curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
    }
    curl_multi_cleanup(multi);
    return ok;
}

} // namespace bench
