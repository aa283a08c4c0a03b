// engine::network::Downloader against the fixture server (statuses, slow
// bodies) and the range server (files with ETag, Range and If-Range).

#include "tests/network/NetworkTestSupport.h"

#include "engine/files/FileUtils.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/network/Downloader.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/network/NetworkThread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine::network::DownloadTask;
using engine::network::Downloader;
using engine::network::DownloaderHints;

// A file that can't be opened reads as an empty string, just like an empty file. Tests that care
// about the difference ask fs::exists as well.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The folder must exist already, since ofstream doesn't create it and
// a failed write isn't reported here.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Bytes that reveal a shifted or mixed body. 131 is odd, so 256 neighbouring bytes all differ:
// seed 1 gives 1, 132, 7 (263 & 0xff) and so on. Two seeds that differ modulo 256 differ at every
// position, so a body joined from two versions equals neither.
std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed) & 0xff);
    return s;
}

// What one Downloader reported.
struct Record {
    // Holds file and data tasks together in the order they ended, while data grows for data tasks
    // only. The same index need not mean the same task in both.
    std::vector<std::string> success; // identifiers
    std::vector<std::string> data;
    std::vector<int> errors;
    std::vector<std::string> errorTexts;
    int progress = 0;
    // Both start below zero, so comparing them with a body size fails if no progress was reported.
    int64_t lastTotal = -1;
    int64_t lastExpected = -2;
    std::vector<int64_t> expectedSeen; // every report's expected size
    // Counts ended tasks whatever their result, so a test can wait for the end first and judge
    // success or failure afterwards.
    size_t done() const { return success.size() + errors.size(); }

    // The callbacks hold this object's address. The Record must stay where it is, and alive, as
    // long as the Downloader can still report to it.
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
            expectedSeen.push_back(expected);
        };
    }
};

class DownloaderTest : public nettest::NetworkTest {
protected:
    // The base fixture provides the http server. This one adds an empty download folder and a
    // range server over a second folder, which exists before the server is given it as its root.
    void SetUp() override {
        NetworkTest::SetUp();
        dir = testsupport::tempPath("downloads") + "/";
        root = testsupport::tempPath("served") + "/";
        // Leftovers go first: a partial file from an earlier run could be resumed and change which
        // requests are made.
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
    // The range server's log lines holding `text`, once there are at least
    // `count` of them or after 10 s. A line reaches us through a pipe and a
    // reader thread, so it can come after the response it was logged for.
    std::vector<std::string> linesWith(const std::string& text, size_t count) {
        // Running out of time is no failure here: the lines found so far are returned, perhaps too
        // few or none, and the caller checks the size.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> out;
        for (;;) {
            // Each round reads the whole log again, so without this the lines of the round before
            // would be counted twice.
            out.clear();
            for (const std::string& line : files.lines())
                if (line.find(text) != std::string::npos) out.push_back(line);
            // More than count lines can come back. Callers that compare the exact size therefore
            // notice extra requests as well as missing ones.
            if (out.size() >= count || std::chrono::steady_clock::now() > deadline) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The quotes make the name match as a whole word of the log line, so "range" isn't found
    // inside "if-range".
    std::vector<std::string> requestsWith(const std::string& header, size_t count) {
        return linesWith("\"" + header + "\"", count);
    }

    // Both end in a slash, so file names are appended directly.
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
    // The folder sub doesn't exist yet, so the task has to make it.
    auto file = d.createDownloadFileTask(files.url("/a.bin"), dir + "sub/a.bin", "file");
    ASSERT_TRUE(data && file);
    EXPECT_EQ(r.done(), 0u) << "callbacks come later, never inside the call";
    // The callbacks run on this thread while it pumps, which is why Record needs no lock.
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
    // The length is known with the first piece of the body: curl's own
    // progress callback can come after the last piece, and a report whose
    // count was already sent is not sent again.
    for (int64_t expected : r.expectedSeen) EXPECT_EQ(expected, int64_t(body.size()));
}

// A body without a length grows to its limit and no further: one of exactly
// the limit is taken whole in room of at most the limit, by the HTTP client
// and by a data task (doubling took up to twice the limit, and held one and
// a half times it while moving), and one byte more fails.
TEST_F(DownloaderTest, BodiesNeverReservePastTheirLimit) {
    using engine::network::HttpClient;
    using engine::network::HttpRequest;
    using engine::network::HttpResponse;
    // 3 MiB and 5 bytes, 3145733 in all. It is no power of two, so a buffer that doubles from a
    // power of two would jump to 4194304 and show up in the capacity checks.
    const size_t limit = (size_t(3) << 20) + 5;
    const std::string body = pattern(limit, 3);
    writeFile(root + "limit.bin", body);
    writeFile(root + "over.bin", pattern(limit + 1, 4));
    // The limits are static and outlast this test, so the old values are kept and put back at the
    // end.
    const size_t oldHttp = HttpClient::getMaxResponseBytes();
    const size_t oldData = Downloader::getMaxDataBytes();
    HttpClient::setMaxResponseBytes(limit);
    Downloader::setMaxDataBytes(limit);
    for (const char* name : {"/limit.bin", "/over.bin"}) {
        SCOPED_TRACE(name);
        const bool fits = std::string(name) == "/limit.bin";
        bool done = false;
        int64_t code = 0;
        size_t size = 0, room = 0;
        auto* request = new HttpRequest;
        // Asks the server for a chunked body, which announces no length, so the receiver can't
        // reserve the right size up front.
        request->setUrl(files.url(std::string(name) + "?chunked=1"));
        request->setResponseCallback([&](HttpClient*, HttpResponse* response) {
            code = response->getResponseCode();
            size = response->getResponseData()->size();
            room = response->getResponseData()->capacity();
            done = true;
        });
        HttpClient::getInstance()->sendImmediately(request);
        // Gives up the test's own reference while the exchange is still running. The client has to
        // keep the request alive until its callback is done.
        request->release();
        ASSERT_TRUE(pumpUntil([&] { return done; }));
        // A body over the limit is reported as code -1 with no data, not as a 200 with a shortened
        // body.
        EXPECT_EQ(code, fits ? 200 : -1);
        EXPECT_EQ(size, fits ? limit : 0u);
        EXPECT_LE(room, limit) << "the HTTP client's body room";

        Downloader d;
        Record r;
        r.attach(d);
        size_t dataRoom = 0;
        // Replaces the callback set by attach() in order to read the vector's capacity, which is
        // lost once the bytes are copied into a string. It doesn't fill success, so the wait below
        // counts data and errors in place of done().
        d.onDataTaskSuccess = [&](const DownloadTask&, std::vector<unsigned char>& bytes) {
            r.data.emplace_back(bytes.begin(), bytes.end());
            dataRoom = bytes.capacity();
        };
        d.createDataTask(files.url(std::string(name) + "?chunked=1"));
        ASSERT_TRUE(pumpUntil([&] { return r.data.size() + r.errors.size() == 1; }));
        if (fits) {
            ASSERT_EQ(r.data.size(), 1u);
            EXPECT_EQ(r.data[0], body);
            EXPECT_LE(dataRoom, limit) << "the data task's body room";
        } else {
            EXPECT_EQ(r.errors, std::vector<int>{DownloadTask::ERROR_TRANSFER});
        }
    }
    HttpClient::setMaxResponseBytes(oldHttp);
    Downloader::setMaxDataBytes(oldData);
}

TEST_F(DownloaderTest, StatusFailuresOfFileAndDataTasks) {
    writeFile(dir + "old.bin", "old");
    Downloader d;
    Record r;
    r.attach(d);
    // For a file task an error status is a failure, and neither the target nor a partial file may
    // hold the error page. The data task further down succeeds with a 500.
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

// A head that does not say where its answer is fails the task, a file task
// leaving the old target alone and no partial file: Content-Length values
// that differ, and a 101 nothing asked for (what follows it is no answer,
// a whole 200 included). The same length twice is one length.
TEST_F(DownloaderTest, AnswersWithoutSoundFramingFail) {
    testsupport::Peer hostile;
    ASSERT_TRUE(hostile.start({"/usr/bin/python3", testsupport::sourceFile("tests/servers/hostile_http.py")}));
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"/lengths/10+47/a.bin", false},
        {"/lengths/10,47/a.bin", false},
        {"/interim-close/101/a.bin", false},
        {"/lengths/47+47/a.bin", true},
    };
    // Each answer is tried as a data task and as a file task, each time with a fresh Downloader
    // and Record, so that one result is the whole record.
    for (const Case& c : cases) {
        for (bool file : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (file ? " file" : " data"));
            // Written anew for each round, because the accepted answer replaces it.
            writeFile(dir + "a.bin", "old");
            Downloader d;
            Record r;
            r.attach(d);
            if (file) d.createDownloadFileTask(hostile.url(c.path), dir + "a.bin");
            else d.createDataTask(hostile.url(c.path));
            ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
            // The accepted body is 47 bytes long. In the refused pairs of 10 and 47 one value fits
            // it, so the difference alone has to cause the failure.
            const std::string body(47, 'x');
            if (c.ok) {
                EXPECT_TRUE(r.errors.empty()) << (r.errorTexts.empty() ? "" : r.errorTexts[0]);
                EXPECT_EQ(file ? readFile(dir + "a.bin") : r.data.at(0), body);
                continue;
            }
            EXPECT_EQ(r.errors, std::vector<int>{DownloadTask::ERROR_TRANSFER});
            EXPECT_TRUE(r.success.empty());
            EXPECT_EQ(readFile(dir + "a.bin"), "old");
            EXPECT_FALSE(fs::exists(dir + "a.bin.tmp"));
        }
    }
}

TEST_F(DownloaderTest, ArgumentAndPathChecks) {
    Downloader d;
    Record r;
    r.attach(d);
    // Empty arguments are reported inside the call itself, without pumping, and no task is
    // returned. Both errors count in done(), so the next wait is for 3.
    EXPECT_EQ(d.createDataTask("", "id"), nullptr);
    ASSERT_EQ(r.errors, std::vector<int>{DownloadTask::ERROR_BAD_ARGUMENTS});
    EXPECT_EQ(r.errorTexts[0], "URL or is empty.");
    EXPECT_EQ(d.createDownloadFileTask(http.url("/final"), ""), nullptr);
    EXPECT_EQ(r.errorTexts[1], "URL or storage path is empty.");

    // A file URL isn't taken as a storage path: the task is created, but ends with the file error.
    d.createDownloadFileTask(http.url("/final"), "file://" + dir + "x.bin");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 3; }));
    EXPECT_EQ(r.errors.back(), DownloadTask::ERROR_FILE_MOVE);

    // A relative path lands under the writable path, one file.
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    ASSERT_NE(fu, nullptr);
    // The writable path belongs to the shared FileUtils. It is put back before the assertion on
    // ok, so a timeout can't leave the changed path to later tests.
    std::string saved = fu->getWritablePath();
    fu->setWritablePath(dir + "writable/");
    d.createDownloadFileTask(http.url("/final"), "rel/f.txt");
    bool ok = pumpUntil([&] { return r.done() == 4; });
    fu->setWritablePath(saved);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.success.size(), 1u);
    EXPECT_EQ(readFile(dir + "writable/rel/f.txt"), "final body");
    // Exactly one entry means that no partial or resume file stayed beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "writable/rel"), fs::directory_iterator()), 1);
}

// The script engine's collector stops the engine thread with a signal: the
// folder's creation, interrupted at every call, is made again and the task
// succeeds; a folder that cannot be made says why in the error text.
TEST_F(DownloaderTest, InterruptedFolderCreationIsMadeAgainAndFailuresSayWhy) {
    writeFile(root + "f.bin", "the body");
    writeFile(dir + "plain", "a file where a folder should be");
    Downloader d;
    Record r;
    r.attach(d);
    // Applies to calls of this thread only and is ended by the 0 below, before pumping. The test
    // therefore covers the folder creation that happens inside createDownloadFileTask.
    engine::interrupted::interruptNextCallsOnThisThread(1000);
    d.createDownloadFileTask(files.url("/f.bin"), dir + "new/deeper/f.bin", "interrupted");
    engine::interrupted::interruptNextCallsOnThisThread(0);
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
    EXPECT_EQ(r.errorTexts, std::vector<std::string>{});
    EXPECT_EQ(r.success, std::vector<std::string>{"interrupted"});
    EXPECT_EQ(readFile(dir + "new/deeper/f.bin"), "the body");

    // A path component is an ordinary file, so no retry can help. The error text must name both
    // the target and the component that stopped it, with the system's reason.
    d.createDownloadFileTask(files.url("/f.bin"), dir + "plain/sub/f.bin", "blocked");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 2; }));
    EXPECT_EQ(r.errors, std::vector<int>{DownloadTask::ERROR_FILE_MOVE});
    EXPECT_EQ(r.errorTexts, std::vector<std::string>{"Downloader: cannot make the folder of " + dir +
                                                     "plain/sub/f.bin (" + dir + "plain/: Not a directory)"});
}

TEST_F(DownloaderTest, EmptySuffixLeavesNoResumeFile) {
    writeFile(dir + "e.bin", "an old complete file");
    Downloader d(DownloaderHints{6, 45, ""});
    Record r;
    r.attach(d);
    d.createDownloadFileTask(http.url("/final"), dir + "e.bin");
    ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
    EXPECT_EQ(r.success.size(), 1u);
    // Appending would have left the old text in front of the new body.
    EXPECT_EQ(readFile(dir + "e.bin"), "final body") << "the old file is replaced, not extended";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// Seven slow tasks: the seventh request reaches the server only after a completion.
TEST_F(DownloaderTest, TaskLimitCountsRunningTransfers) {
    // A limit of 0 must behave like 6: it means neither unlimited nor no transfers at all.
    for (uint32_t limit : {6u, 0u}) {
        SCOPED_TRACE(limit);
        // A new server for each round, so its log starts empty and the line counts are those of
        // this round.
        testsupport::Peer server;
        ASSERT_TRUE(server.start(testsupport::httpFixture()));
        Downloader d(DownloaderHints{limit, 45, ".tmp"});
        Record r;
        r.attach(d);
        for (int i = 0; i < 7; ++i) d.createDataTask(server.url("/slow?ms=1500"), std::to_string(i));
        ASSERT_TRUE(pumpUntil([&] { return server.lines().size() >= 6; }));
        // 700 ms is well below the 1500 ms of an answer. A seventh request that ignored the limit
        // would have time to arrive, while none of the first six can have ended.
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
    // The query slows the body down so that it can be interrupted. It is also part of the URL, and
    // a partial body is resumed only for the same URL.
    const std::string url = files.url("/big.bin?chunk=32768&ms=40");
    const std::string target = dir + "big.bin";

    // The server's log keeps growing, so the closed connections expected are those of all
    // interruptions so far.
    size_t interrupted = 0;
    // Leaves a partial file of over 100000 bytes and no target, which is where each resume case
    // below starts. The target must not exist beforehand.
    auto interrupt = [&] {
        auto d = std::make_unique<Downloader>();
        Record r;
        r.attach(*d);
        d->createDownloadFileTask(url, target);
        ASSERT_TRUE(pumpUntil([&] { return r.lastTotal > 100000; }));
        // Let a report be queued, then delete: nothing may run afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The sleep didn't pump, so a report may be waiting at this point. Deleting the Downloader
        // must drop it, or the count would rise during the pump that follows.
        int before = r.progress;
        d.reset();
        pump(300);
        EXPECT_EQ(r.progress, before);
        EXPECT_EQ(r.done(), 0u);
        EXPECT_FALSE(fs::exists(target));
        // Deleting keeps the partial file, since a later task with the same URL goes on from it.
        EXPECT_GT(fs::file_size(target + ".tmp"), 100000u);
        // Its connection is closed, not left to the server to fill.
        ++interrupted;
        EXPECT_EQ(linesWith("\"event\": \"closed\"", interrupted).size(), interrupted)
            << "the server still sends the body of a deleted download";
    };
    interrupt();

    {
        Downloader d;
        Record r;
        r.attach(d);
        d.createDownloadFileTask(files.url("/big.bin"), target);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }));
        ASSERT_EQ(r.success.size(), 1u);
        // Another URL: the partial body is not used.
        auto plain = linesWith("\"path\": \"/big.bin\"", 1);
        ASSERT_EQ(plain.size(), 1u) << "the server's line for /big.bin";
        EXPECT_EQ(plain[0].find("\"range\""), std::string::npos) << plain[0];
        EXPECT_EQ(readFile(target), original);
    }
    // interrupt() checks that no target exists, so the finished file has to go first.
    fs::remove(target);

    interrupt();
    {
        Downloader d;
        Record r;
        r.attach(d);
        d.createDownloadFileTask(url, target);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }, 60000));
        ASSERT_EQ(r.success.size(), 1u);
        // The first request of an interrupted download has no partial file to refer to. Only the
        // resumed one sends If-Range, which makes it the single match.
        auto ranged = requestsWith("if-range", 1);
        ASSERT_EQ(ranged.size(), 1u);
        // 206 means that the server sent just the missing part. The comparison with the original
        // then shows that it was joined at the right place.
        EXPECT_NE(ranged[0].find("\"status\": 206"), std::string::npos) << ranged[0];
        EXPECT_EQ(readFile(target), original);
        EXPECT_FALSE(fs::exists(target + ".tmp"));
    }
    fs::remove(target);

    // The file changed on the server: the download starts over.
    interrupt();
    // Same length, other bytes: the size can't tell the versions apart, and a partial body of the
    // old one with the rest of the new one would match neither.
    const std::string changed = pattern(1 << 20, 9);
    writeFile(root + "big.bin", changed);
    {
        Downloader d;
        Record r;
        r.attach(d);
        d.createDownloadFileTask(url, target);
        ASSERT_TRUE(pumpUntil([&] { return r.done() == 1; }, 60000));
        ASSERT_EQ(r.success.size(), 1u);
        auto ranged = requestsWith("if-range", 2);
        ASSERT_EQ(ranged.size(), 2u);
        // If-Range no longer matches, so the server answers 200 with the whole file. The partial
        // body must be thrown away, not extended.
        EXPECT_NE(ranged[1].find("\"status\": 200"), std::string::npos) << ranged[1];
        EXPECT_EQ(readFile(target), changed);
    }
}

// The threads of this process named `name`.
int threadsNamed(const std::string& name) {
    // Linux lists each thread under /proc/self/task, with its name and a newline in comm. The
    // kernel keeps 15 characters of a name, so a longer one would never match. A thread that ends
    // during the walk reads as empty and isn't counted.
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        std::string comm = readFile(entry.path().string() + "/comm");
        if (!comm.empty() && comm.back() == '\n') comm.pop_back();
        n += comm == name;
    }
    return n;
}

// Two Downloaders and the HTTP client, all with transfers in flight at
// once, run on one network thread.
TEST_F(DownloaderTest, DownloadsAndExchangesShareTheNetworkThread) {
    using engine::network::HttpClient;
    using engine::network::HttpRequest;
    using engine::network::HttpResponse;
    using engine::network::NetworkThread;
    // Stopped first, so that the thread count taken next leaves out a network thread of earlier
    // tests and the start counter must rise by exactly 1.
    HttpClient::getInstance()->stop();
    const int before = testsupport::threadCount();
    const int startedBefore = HttpClient::getInstance()->getThreadsStarted();
    // The http server may have logged requests already, so only the lines added from here on are
    // counted.
    const size_t seenBefore = http.lines().size();
    const std::string slow = http.url("/slow?ms=1000");

    Downloader first, second;
    Record a, b;
    a.attach(first);
    b.attach(second);
    int exchanges = 0;
    std::vector<HttpRequest*> requests;
    // Three rounds of three transfers make the nine requests awaited below.
    for (int i = 0; i < 3; ++i) {
        first.createDataTask(slow);
        second.createDownloadFileTask(slow, dir + "s" + std::to_string(i));
        auto* r = new HttpRequest;
        r->setUrl(slow);
        r->setResponseCallback([&](HttpClient*, HttpResponse* resp) { exchanges += resp->getResponseCode() == 200; });
        HttpClient::getInstance()->sendImmediately(r);
        requests.push_back(r);
    }
    int most = before;
    // The thread count is sampled at each turn of both waits, so a helper thread that lives only
    // for a while can still raise the maximum.
    ASSERT_TRUE(pumpUntil([&] {
        most = std::max(most, testsupport::threadCount());
        // All nine requests have arrived while each answer takes a second, so the check by name
        // sees them running together.
        return http.lines().size() - seenBefore >= 9;
    }));
    EXPECT_EQ(threadsNamed(NetworkThread::kThreadName), 1) << "while all nine are in flight";
    ASSERT_TRUE(pumpUntil([&] {
        most = std::max(most, testsupport::threadCount());
        return a.done() == 3 && b.done() == 3 && exchanges == 3;
    }));
    EXPECT_EQ(a.success.size() + b.success.size(), 6u);
    EXPECT_LE(most - before, 1) << "threads while downloads and exchanges ran";
    EXPECT_EQ(HttpClient::getInstance()->getThreadsStarted() - startedBefore, 1);
    // The test kept its own reference to each request and gives it back once all exchanges have
    // ended.
    for (HttpRequest* r : requests) r->release();
}

// game-runtime running a bundle whose main.js downloads url into target and
// closes once the task ended; its output is drained by a thread.
class RuntimeChild {
public:
    // url and target are pasted into single-quoted script strings, so they must hold no quote or
    // backslash.
    RuntimeChild(const std::string& bundle, const std::string& url, const std::string& target) {
        fs::create_directories(bundle + "writable/");
        fs::create_directories(bundle + "jsb-adapter/");
        writeFile(bundle + "jsb-adapter/jsb-builtin.js", "");
        // Success and failure both log a word and close, so the child ends by itself either way
        // and its output tells which it was.
        writeFile(bundle + "main.js",
                  "var d = new jsb.Downloader();\n"
                  "d.setOnFileTaskSuccess(function () { log('DOWNLOADED'); close(); });\n"
                  "d.setOnTaskError(function (t, code, i, text) { log('FAILED ' + text); close(); });\n"
                  "d.createDownloadFileTask('" + url + "', '" + target + "');\n");
        int out = -1;
        // The frame count is so high that in practice close() in main.js or a kill ends the run.
        started_ = testsupport::startPiped({std::string(ENGINE_BINARY_DIR) + "/app/game-runtime", "--bundle", bundle,
                                            "--headless", "--frames", "100000000", "--writable",
                                            bundle + "writable/"},
                                           {}, &pid_, &out);
        if (started_) {
            // Without a reader the child would block as soon as the pipe is full, and the download
            // would stand still. The loop ends when read() reports the end of the pipe or an
            // error.
            drain_ = std::thread([this, out] {
                char buffer[4096];
                ssize_t n;
                while ((n = read(out, buffer, sizeof buffer)) > 0) output_.append(buffer, size_t(n));
                close(out);
            });
        }
    }
    // The kill comes before the join: the reader sees the end of the pipe only once the child is
    // gone, so the other order could wait forever.
    ~RuntimeChild() {
        if (pid_ > 0) kill9();
        if (drain_.joinable()) drain_.join();
    }
    bool started() const { return started_; }
    // Reaps the child without blocking. Setting pid_ to 0 keeps kill9() from later signalling a
    // process that got the same number.
    bool exited() {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
        return pid_ == 0;
    }
    void kill9() {
        if (pid_ <= 0) return;
        // SIGKILL can't be caught, so the child gets no chance to flush or tidy up. The waitpid
        // after it makes sure that the child has ended before the test looks at its files.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    // Once the child has ended.
    std::string output() {
        // Waits for the end of the pipe, so calling it while the child runs blocks until the child
        // ends. After the join the reader no longer touches output_, which has no lock.
        if (drain_.joinable()) drain_.join();
        return output_;
    }

private:
    // Positive while there is a child to wait for, 0 once it has been reaped.
    pid_t pid_ = -1;
    bool started_ = false;
    std::thread drain_;
    std::string output_;
};

// Returns -1 for a missing file. It therefore differs from any real size and stays below every
// threshold the tests wait for.
int64_t sizeOf(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

// Polls cond every millisecond, up to 30 s.
bool waitClosely(const std::function<bool()>& cond) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Nothing is pumped here, because the download runs in another process. The short sleep
        // lets the kill land close to the awaited size.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(DownloaderTest, KilledWhileDownloadingTheTargetIsTheOldOrTheNewFile) {
    const std::string body = pattern(8 << 20, 3);
    writeFile(root + "large.bin", body);
    const std::string url = files.url("/large.bin?chunk=262144&ms=5");
    const std::string target = dir + "large.bin";
    const std::string old = "the previous version";
    // Kill points: the share of the body on disk. The partial file is written
    // through a buffer that is flushed only when the body is complete, so 1.0
    // kills right as the file is being finished and renamed.
    for (double share : {0.3, 0.9, 1.0, 1.0, 1.0, 1.0}) {
        SCOPED_TRACE(share);
        writeFile(target, old);
        // A partial file from the round before would be resumed, and its size could meet the
        // condition at once.
        fs::remove(target + ".tmp");
        fs::remove(target + ".tmp.meta");
        RuntimeChild child(dir + "bundle/", url, target);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(waitClosely([&] {
            // Three things end the wait: the child is gone, the target changed or is missing, or
            // the partial file reached its share, such as 2516582 of 8388608 bytes for 0.3. At 1.0
            // the rename can fall between two polls, and then the target's size ends it.
            return child.exited() || sizeOf(target) != int64_t(old.size()) ||
                   sizeOf(target + ".tmp") >= int64_t(double(body.size()) * share);
        }));
        child.kill9();
        const std::string now = readFile(target);
        // A target cut short or mixed from both versions would equal neither text.
        EXPECT_TRUE(now == old || now == body) << "a target of " << now.size() << " bytes";
        const std::string partial = readFile(target + ".tmp");
        // If the partial file is already gone it reads as empty, and the empty start of the body
        // matches.
        EXPECT_EQ(partial, body.substr(0, partial.size())) << "the partial file holds the start of the body";
    }

    // Killed half way, then run again: it resumes and finishes.
    fs::remove(target);
    fs::remove(target + ".tmp");
    fs::remove(target + ".tmp.meta");
    {
        RuntimeChild child(dir + "bundle/", url, target);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(waitClosely([&] { return child.exited() || sizeOf(target + ".tmp") >= int64_t(body.size() / 2); }));
        child.kill9();
    }
    // Fails as well if the download had already finished, since the partial file is then gone and
    // its size is -1.
    ASSERT_GE(sizeOf(target + ".tmp"), int64_t(body.size() / 2));
    RuntimeChild child(dir + "bundle/", url, target);
    ASSERT_TRUE(child.started());
    // This child isn't killed: it has to reach close() by itself, and only then can output()
    // return without blocking.
    ASSERT_TRUE(waitClosely([&] { return child.exited(); }));
    EXPECT_NE(child.output().find("DOWNLOADED"), std::string::npos) << child.output();
    EXPECT_EQ(readFile(target), body);
    auto ranged = requestsWith("if-range", 1);
    // One If-Range request in the whole test: each kill round began without a partial file, so
    // only this last run resumed.
    ASSERT_EQ(ranged.size(), 1u);
    EXPECT_NE(ranged[0].find("\"status\": 206"), std::string::npos) << ranged[0];
}

} // namespace
