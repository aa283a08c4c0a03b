// engine::network::Downloader against the fixture server (statuses, slow
// bodies) and the range server (files with ETag, Range and If-Range).

#include "tests/network/NetworkTestSupport.h"

#include "engine/files/FileUtils.h"
#include "engine/network/Downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::network::DownloadTask;
using engine::network::Downloader;
using engine::network::DownloaderHints;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed) & 0xff);
    return s;
}

// What one Downloader reported.
struct Record {
    std::vector<std::string> success; // identifiers
    std::vector<std::string> data;
    std::vector<int> errors;
    std::vector<std::string> errorTexts;
    int progress = 0;
    int64_t lastTotal = -1;
    int64_t lastExpected = -2;
    size_t done() const { return success.size() + errors.size(); }

    void attach(Downloader& d) {
        d.onFileTaskSuccess = [this](const DownloadTask& t) { success.push_back(t.identifier); };
        d.onDataTaskSuccess = [this](const DownloadTask& t, std::vector<unsigned char>& bytes) {
            success.push_back(t.identifier);
            data.emplace_back(bytes.begin(), bytes.end());
        };
        d.onTaskError = [this](const DownloadTask&, int code, int, const std::string& text) {
            errors.push_back(code);
            errorTexts.push_back(text);
        };
        d.onTaskProgress = [this](const DownloadTask&, int64_t, int64_t total, int64_t expected) {
            ++progress;
            lastTotal = total;
            lastExpected = expected;
        };
    }
};

class DownloaderTest : public nettest::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
        dir = testsupport::tempPath("downloads") + "/";
        root = testsupport::tempPath("served") + "/";
        fs::remove_all(dir);
        fs::remove_all(root);
        fs::create_directories(dir);
        fs::create_directories(root);
        ASSERT_TRUE(files.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/range_server.py"), "--root", root}));
    }
    void TearDown() override {
        fs::remove_all(dir);
        fs::remove_all(root);
        NetworkTest::TearDown();
    }
    std::vector<std::string> requestsWith(const std::string& header) {
        std::vector<std::string> out;
        for (const std::string& line : files.lines())
            if (line.find("\"" + header + "\"") != std::string::npos) out.push_back(line);
        return out;
    }

    std::string dir, root;
    testsupport::Peer files;
};

TEST_F(DownloaderTest, DataAndFileTasksSucceedAndTheResumeFileGoes) {
    const std::string body = pattern(300000, 1);
    writeFile(root + "a.bin", body);
    Downloader d;
    Record r;
    r.attach(d);
    auto data = d.createDataTask(files.url("/a.bin"), "data");
    auto file = d.createDownloadFileTask(files.url("/a.bin"), dir + "sub/a.bin", "file");
    ASSERT_TRUE(data && file);
    EXPECT_EQ(r.done(), 0u) << "callbacks come later, never inside the call";
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 2; }));
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(r.data.size(), 1u);
    EXPECT_EQ(r.data[0], body);
    EXPECT_EQ(readFile(dir + "sub/a.bin"), body);
    EXPECT_FALSE(fs::exists(dir + "sub/a.bin.tmp"));
    EXPECT_FALSE(fs::exists(dir + "sub/a.bin.tmp.meta"));
    EXPECT_GT(r.progress, 0);
    EXPECT_EQ(r.lastTotal, int64_t(body.size())) << "the last report carries the final counts";
    EXPECT_EQ(r.lastExpected, int64_t(body.size()));
}

TEST_F(DownloaderTest, StatusFailuresOfFileAndDataTasks) {
    writeFile(dir + "old.bin", "old");
    Downloader d;
    Record r;
    r.attach(d);
    d.createDownloadFileTask(http.url("/status/404"), dir + "missing.bin");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
    ASSERT_EQ(r.errors, std::vector<int>{DownloadTask::ERROR_TRANSFER});
    EXPECT_EQ(r.errorTexts[0], "Downloader: Failed to download " + http.url("/status/404") + " with status code (404)");
    EXPECT_FALSE(fs::exists(dir + "missing.bin"));
    EXPECT_FALSE(fs::exists(dir + "missing.bin.tmp"));

    // A data task keeps the body of an error page.
    d.createDataTask(http.url("/status/500"));
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 2; }));
    ASSERT_EQ(r.data.size(), 1u);
    EXPECT_EQ(r.data[0], "status 500");

    // A body cut half way fails and leaves the old target alone.
    d.createDownloadFileTask(http.url("/drop"), dir + "old.bin");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 3; }));
    EXPECT_EQ(r.errors.back(), DownloadTask::ERROR_TRANSFER);
    EXPECT_EQ(readFile(dir + "old.bin"), "old");
}

TEST_F(DownloaderTest, ArgumentAndPathChecks) {
    Downloader d;
    Record r;
    r.attach(d);
    EXPECT_EQ(d.createDataTask("", "id"), nullptr);
    ASSERT_EQ(r.errors, std::vector<int>{DownloadTask::ERROR_BAD_ARGUMENTS});
    EXPECT_EQ(r.errorTexts[0], "URL or is empty.");
    EXPECT_EQ(d.createDownloadFileTask(http.url("/final"), ""), nullptr);
    EXPECT_EQ(r.errorTexts[1], "URL or storage path is empty.");

    d.createDownloadFileTask(http.url("/final"), "file://" + dir + "x.bin");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 3; }));
    EXPECT_EQ(r.errors.back(), DownloadTask::ERROR_FILE_MOVE);

    // A relative path lands under the writable path, one file.
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    ASSERT_NE(fu, nullptr);
    std::string saved = fu->getWritablePath();
    fu->setWritablePath(dir + "writable/");
    d.createDownloadFileTask(http.url("/final"), "rel/f.txt");
    bool ok = pumpUntil([&] { return r.done() == 4; });
    fu->setWritablePath(saved);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.success.size(), 1u);
    EXPECT_EQ(readFile(dir + "writable/rel/f.txt"), "final body");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "writable/rel"), fs::directory_iterator()), 1);
}

TEST_F(DownloaderTest, EmptySuffixLeavesNoResumeFile) {
    writeFile(dir + "e.bin", "an old complete file");
    Downloader d(DownloaderHints{6, 45, ""});
    Record r;
    r.attach(d);
    d.createDownloadFileTask(http.url("/final"), dir + "e.bin");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
    EXPECT_EQ(r.success.size(), 1u);
    EXPECT_EQ(readFile(dir + "e.bin"), "final body") << "the old file is replaced, not extended";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Seven slow tasks: the seventh request reaches the server only after a completion.
TEST_F(DownloaderTest, TaskLimitCountsRunningTransfers) {
    for (uint32_t limit : {6u, 0u}) {
        SCOPED_TRACE(limit);
        testsupport::Peer server;
        ASSERT_TRUE(server.start(testsupport::httpFixture()));
        Downloader d(DownloaderHints{limit, 45, ".tmp"});
        Record r;
        r.attach(d);
        for (int i = 0; i < 7; ++i) d.createDataTask(server.url("/slow?ms=1500"), std::to_string(i));
        ASSERT_TRUE(pumpUntil([&] { return server.lines().size() >= 6; }));
        pump(700);
        EXPECT_EQ(server.lines().size(), 6u);
        EXPECT_EQ(r.done(), 0u);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 7; }));
        EXPECT_EQ(server.lines().size(), 7u);
        EXPECT_EQ(r.success.size(), 7u);
    }
}

TEST_F(DownloaderTest, DeletingMidDownloadThenResuming) {
    const std::string original = pattern(1 << 20, 7);
    writeFile(root + "big.bin", original);
    const std::string url = files.url("/big.bin?chunk=32768&ms=40");
    const std::string target = dir + "big.bin";

    auto interrupt = [&] {
        auto d = std::make_unique<Downloader>();
        Record r;
        r.attach(*d);
        d->createDownloadFileTask(url, target);
        ASSERT_TRUE(pumpUntil([&] { return r.lastTotal > 100000; }));
        // Let a report be queued, then delete: nothing may run afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int before = r.progress;
        d.reset();
        pump(300);
        EXPECT_EQ(r.progress, before);
        EXPECT_EQ(r.done(), 0u);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_GT(fs::file_size(target + ".tmp"), 100000u);
    };
    interrupt();

    {
        Downloader d;
        Record r;
        r.attach(d);
        size_t seen = files.lines().size();
        d.createDownloadFileTask(files.url("/big.bin"), target);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
        ASSERT_EQ(r.success.size(), 1u);
        // Another URL: the partial body is not used.
        EXPECT_EQ(files.lines()[seen].find("\"range\""), std::string::npos);
        EXPECT_EQ(readFile(target), original);
    }
    fs::remove(target);

    interrupt();
    {
        Downloader d;
        Record r;
        r.attach(d);
        d.createDownloadFileTask(url, target);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }, 60000));
        ASSERT_EQ(r.success.size(), 1u);
        auto ranged = requestsWith("if-range");
        ASSERT_EQ(ranged.size(), 1u);
        EXPECT_NE(ranged[0].find("\"status\": 206"), std::string::npos) << ranged[0];
        EXPECT_EQ(readFile(target), original);
        EXPECT_FALSE(fs::exists(target + ".tmp"));
    }
    fs::remove(target);

    // The file changed on the server: the download starts over.
    interrupt();
    const std::string changed = pattern(1 << 20, 9);
    writeFile(root + "big.bin", changed);
    {
        Downloader d;
        Record r;
        r.attach(d);
        d.createDownloadFileTask(url, target);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }, 60000));
        ASSERT_EQ(r.success.size(), 1u);
        auto ranged = requestsWith("if-range");
        ASSERT_EQ(ranged.size(), 2u);
        EXPECT_NE(ranged[1].find("\"status\": 200"), std::string::npos) << ranged[1];
        EXPECT_EQ(readFile(target), changed);
    }
}

} // namespace
