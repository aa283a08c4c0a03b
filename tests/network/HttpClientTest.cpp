// The HTTP client against the fixture server on 127.0.0.1: what goes on the
// wire, what comes back, TLS trust and pins, and the one network thread.
#include "tests/network/NetworkTestSupport.h"

#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "platform/net/TlsTrust.h"
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include <string>
#include <vector>

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;
using nettest::Exchange;
using nettest::NetworkTest;
using nettest::TlsTest;

namespace {

using testsupport::threadCount;

} // namespace

TEST(HttpModel, NewRequestAndNullResponse) {
    auto* request = new HttpRequest;
    EXPECT_EQ(request->getRequestType(), HttpRequest::Type::UNKNOWN);
    EXPECT_STREQ(request->getUrl(), "");
    EXPECT_FLOAT_EQ(request->getTimeout(), 10.0f);
    {
        auto* response = new HttpResponse(request);
        EXPECT_EQ(request->getReferenceCount(), 2u);
        response->release();
    }
    EXPECT_EQ(request->getReferenceCount(), 1u);
    request->release();
    auto* orphan = new HttpResponse(nullptr);
    EXPECT_EQ(orphan->getHttpRequest(), nullptr);
    orphan->release();
}

// Status, reason phrase, header text and the failures, one row each.
TEST_F(NetworkTest, ExchangeTable) {
    struct Row {
        std::string path;
        bool succeeded;
        int64_t code;
        std::string statusLine;
        std::string responseError;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"/status/200", true, 200, "HTTP/1.1 200 OK", "", "status 200"},
        {"/status/204", true, 204, "HTTP/1.1 204 No Content", "", ""},
        {"/status/300", true, 300, "HTTP/1.1 300 Multiple Choices", "Bad HTTP Response Code", "status 300"},
        {"/status/404", true, 404, "HTTP/1.1 404 Not Found", "Bad HTTP Response Code", "status 404"},
        {"/status/500", true, 500, "HTTP/1.1 500 Internal Server Error", "Bad HTTP Response Code", "status 500"},
        // Every 1xx is an interim answer (101 too, as nothing asked to
        // switch protocols); the server then closes.
        {"/status/199", false, -1, "", "", ""},
        {"/status/101", false, -1, "", "", ""},
        {"/drop", false, -1, "", "", ""},
        {"/redirect", true, 200, "HTTP/1.1 200 OK", "", "final body"},
    };
    for (const Row& row : rows) {
        Exchange x = run(http.url(row.path));
        SCOPED_TRACE(row.path);
        EXPECT_EQ(x.succeeded, row.succeeded);
        EXPECT_EQ(x.code, row.code);
        EXPECT_EQ(x.header.substr(0, x.header.find('\n')), row.statusLine);
        EXPECT_EQ(x.responseError, row.responseError);
        EXPECT_EQ(x.body, row.body);
        if (row.succeeded) {
            EXPECT_NE(x.header.back(), '\n') << "no line feed after the last header";
            EXPECT_NE(x.header.find("\nServer: "), std::string::npos) << x.header;
            EXPECT_EQ(x.error, "");
        } else {
            EXPECT_EQ(x.header, "");
            EXPECT_NE(x.error, "");
        }
    }
}

// curl gets the URL as browsers read it and as the checks judged it: blanks
// around it and tabs or newlines in it dropped, the scheme in any case.
TEST_F(NetworkTest, UrlsAreReadAsBrowsersReadThem) {
    std::string odd = " \t" + http.url("/sta\ttus/200") + "\n ";
    odd.replace(odd.find("http"), 4, "HT\tTP");
    Exchange x = run(odd);
    EXPECT_TRUE(x.succeeded) << x.error;
    EXPECT_EQ(x.code, 200);
    EXPECT_EQ(x.body, "status 200");
}

TEST_F(NetworkTest, DuplicateHeadersAreJoinedAndCookiesKept) {
    Exchange first = run(http.url("/cookies"));
    EXPECT_NE(first.header.find("\nSet-Cookie: a=1; Path=/, b=2; Path=/"), std::string::npos) << first.header;
    // Names match whatever their case, and a name that merely starts like another is its own.
    EXPECT_NE(first.header.find("\nX-Dup: one, two, three\n"), std::string::npos) << first.header;
    EXPECT_NE(first.header.find("\nX-Dup-Long: four\n"), std::string::npos) << first.header;
    Exchange second = run(http.url("/echo"));
    size_t cookie = second.body.find("\r\nCookie: ");
    ASSERT_NE(cookie, std::string::npos) << second.body;
    std::string line = second.body.substr(cookie + 2, second.body.find("\r\n", cookie + 2) - cookie - 2);
    EXPECT_TRUE(line == "Cookie: a=1; b=2" || line == "Cookie: b=2; a=1") << line;
}

// The request line and body the server received, per method.
TEST_F(NetworkTest, MethodsAndBodies) {
    struct Row {
        HttpRequest::Type type;
        std::string method;
        std::string data;
        std::string requestLine;
        std::string bodyOnWire; // empty: no body
    };
    const std::vector<Row> rows = {
        {HttpRequest::Type::GET, "", "ignored", "GET /echo HTTP/1.1", ""},
        {HttpRequest::Type::UNKNOWN, "", "ignored", "GET /echo HTTP/1.1", ""},
        {HttpRequest::Type::POST, "", "a=1", "POST /echo HTTP/1.1", "a=1"},
        {HttpRequest::Type::POST, "", "", "POST /echo HTTP/1.1", ""},
        {HttpRequest::Type::PUT, "", "put body", "PUT /echo HTTP/1.1", "put body"},
        {HttpRequest::Type::DELETE, "", "gone", "DELETE /echo HTTP/1.1", "gone"},
        {HttpRequest::Type::UNKNOWN, "PATCH", "patch", "PATCH /echo HTTP/1.1", "patch"},
        {HttpRequest::Type::UNKNOWN, "OPTIONS", "", "OPTIONS /echo HTTP/1.1", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requestLine + " " + row.data);
        Exchange x = run(http.url("/echo"), [&](HttpRequest* r) {
            r->setRequestType(row.type);
            r->setMethod(row.method);
            r->setRequestData(row.data.data(), row.data.size());
        });
        ASSERT_EQ(x.code, 200);
        EXPECT_EQ(x.body.substr(0, x.body.find("\r\n")), row.requestLine);
        size_t end = x.body.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(x.body.substr(end + 4), row.bodyOnWire);
        EXPECT_EQ(x.body.find("Content-Type"), std::string::npos) << "no form type added: " << x.body;
        EXPECT_EQ(x.body.find("Expect:"), std::string::npos);
    }
    // HEAD sends no body and reads none. The server's line for it can come
    // after the answer: wait for it.
    size_t linesBefore = http.lines().size();
    Exchange head = run(http.url("/status/200"), [](HttpRequest* r) {
        r->setMethod("HEAD");
        r->setRequestData("x", 1);
    });
    EXPECT_EQ(head.code, 200);
    EXPECT_EQ(head.body, "");
    ASSERT_TRUE(http.waitForLines(linesBefore + 1));
    EXPECT_NE(http.lines().back().find("\"method\": \"HEAD\""), std::string::npos);
    EXPECT_NE(http.lines().back().find("\"body\": 0"), std::string::npos);
}

TEST_F(NetworkTest, HeaderLinesGoOutAsGiven) {
    Exchange x = run(http.url("/echo"), [](HttpRequest* r) {
        r->setHeaders({"X-One: value", "X-Two:  two blanks", "Content-Type: text/plain"});
    });
    EXPECT_NE(x.body.find("\r\nX-One: value\r\n"), std::string::npos) << x.body;
    EXPECT_NE(x.body.find("\r\nX-Two:  two blanks\r\n"), std::string::npos) << x.body;
    EXPECT_NE(x.body.find("\r\nContent-Type: text/plain\r\n"), std::string::npos) << x.body;
}

namespace {

// A request of `url` whose answer adds "<path> <code>" to `answers`.
HttpRequest* recordingRequest(const std::string& url, const std::string& path, std::vector<std::string>& answers) {
    auto* r = new HttpRequest;
    r->setUrl(url);
    r->setResponseCallback([&answers, path](HttpClient*, HttpResponse* resp) {
        answers.push_back(path + " " + std::to_string(resp->getResponseCode()));
    });
    return r;
}

} // namespace

TEST_F(NetworkTest, QueuedRequestsRunOneAtATimeInOrder) {
    std::vector<std::string> order;
    auto make = [&](const std::string& path) { return recordingRequest(http.url(path), path, order); };
    HttpRequest* slow = make("/slow?ms=400");
    HttpRequest* fast = make("/final");
    HttpClient::getInstance()->send(slow);
    HttpClient::getInstance()->send(fast);
    // The caller may give up its own reference at once.
    slow->release();
    fast->release();
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"/slow?ms=400 200", "/final 200"}));
}

// A cancelled exchange calls nothing and holds nothing: its real-time hold
// goes at once, a queued request behind it starts without waiting for it,
// and a cancelled one still waiting in the queue never goes out; one
// cancelled as soon as it was sent, or after it ended, is never answered
// either.
TEST_F(NetworkTest, CancelledExchangesCallNothingAndHoldNothing) {
    HttpClient* client = HttpClient::getInstance();
    platform::RunLoop& loop = platform::RunLoop::main();
    const int holds = loop.realTimeHoldCount();
    std::vector<std::string> answers;
    auto make = [&](const std::string& path) { return recordingRequest(http.url(path), path, answers); };
    auto seen = [&](const std::string& path) {
        size_t count = 0;
        for (const std::string& line : http.lines()) count += line.find("\"" + path + "\"") != std::string::npos;
        return count;
    };
    HttpRequest* slow = make("/slow?ms=8000");
    HttpRequest* waiting = make("/status/204");
    HttpRequest* next = make("/final");
    for (HttpRequest* r : {slow, waiting, next}) client->send(r);
    EXPECT_EQ(loop.realTimeHoldCount(), holds + 3);
    ASSERT_TRUE(pumpUntil([&] { return seen("/slow?ms=8000") == 1; }));
    const auto start = std::chrono::steady_clock::now();
    client->cancel(waiting);
    client->cancel(slow);
    EXPECT_EQ(loop.realTimeHoldCount(), holds + 1);
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(answers, std::vector<std::string>{"/final 200"});
    EXPECT_EQ(seen("/status/204"), 0u);

    HttpRequest* never = make("/status/200?never");
    client->sendImmediately(never);
    client->cancel(never);
    EXPECT_EQ(loop.realTimeHoldCount(), holds);
    ASSERT_TRUE(pumpUntil([&] { return client->getInFlightCount() == 0; }));
    pump(100); // a delivery that would still come
    EXPECT_EQ(answers, std::vector<std::string>{"/final 200"});

    // Ended and on its way to the engine thread: its callback is not called
    // either, and after a stop the cancel starts no network thread.
    HttpRequest* posted = make("/final?posted");
    const uint64_t deliveries = client->getDeliveriesPosted();
    client->sendImmediately(posted);
    ASSERT_TRUE(client->waitForDeliveries(deliveries, 20));
    client->stop();
    const int threads = client->getThreadsStarted();
    client->cancel(posted);
    EXPECT_EQ(client->getThreadsStarted(), threads);
    pump(100);
    EXPECT_EQ(answers, std::vector<std::string>{"/final 200"});
    for (HttpRequest* r : {slow, waiting, next, never, posted}) r->release();
}

TEST_F(NetworkTest, TwoHundredImmediateRequestsShareOneThread) {
    const int before = threadCount();
    const int startedBefore = HttpClient::getInstance()->getThreadsStarted();
    int done = 0, ok = 0, most = 0;
    std::vector<HttpRequest*> requests;
    for (int i = 0; i < 200; ++i) {
        auto* r = new HttpRequest;
        r->setUrl(http.url("/slow?ms=200"));
        r->setResponseCallback([&](HttpClient*, HttpResponse* resp) {
            ++done;
            ok += resp->getResponseCode() == 200;
        });
        HttpClient::getInstance()->sendImmediately(r);
        requests.push_back(r);
    }
    ASSERT_TRUE(pumpUntil([&] {
        most = std::max(most, threadCount());
        return done == 200;
    }, 60000));
    EXPECT_EQ(ok, 200);
    EXPECT_LE(HttpClient::getInstance()->getThreadsStarted() - startedBefore, 1);
    EXPECT_LE(most - before, 2) << "threads while 200 requests ran";
    for (HttpRequest* r : requests) {
        EXPECT_EQ(r->getReferenceCount(), 1u);
        r->release();
    }
}

// A loop may sleep until the network thread posts: the count read before
// the wait moves on once exchanges ended, and one pump then delivers them.
// A POST among GETs leaves nothing of itself to the exchanges after it.
TEST_F(NetworkTest, DeliveriesWakeAWaitingLoop) {
    HttpClient* client = HttpClient::getInstance();
    std::vector<std::string> bodies;
    for (int round = 0; round < 3; ++round) {
        const uint64_t seen = client->getDeliveriesPosted();
        EXPECT_FALSE(client->waitForDeliveries(seen, 0.05)) << "nothing in flight";
        bodies.clear();
        std::vector<HttpRequest*> requests;
        for (int i = 0; i < 4; ++i) {
            auto* r = new HttpRequest;
            // The GETs of the round after the POST send no body.
            r->setUrl(http.url("/echo"));
            r->setRequestType(round == 1 ? HttpRequest::Type::POST : HttpRequest::Type::GET);
            if (round == 1) r->setRequestData("abc", 3);
            r->setResponseCallback([&bodies](HttpClient*, HttpResponse* resp) {
                bodies.emplace_back(resp->getResponseData()->begin(), resp->getResponseData()->end());
            });
            client->sendImmediately(r);
            requests.push_back(r);
        }
        uint64_t mark = seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (bodies.size() < 4 && std::chrono::steady_clock::now() < deadline) {
            ASSERT_TRUE(client->waitForDeliveries(mark, 30.0));
            mark = client->getDeliveriesPosted();
            scheduler->update(0.0f);
        }
        ASSERT_EQ(bodies.size(), 4u);
        for (const std::string& body : bodies) {
            EXPECT_NE(body.find(round == 1 ? "POST /echo" : "GET /echo"), std::string::npos) << body;
            EXPECT_EQ(body.find("abc") != std::string::npos, round == 1) << body;
        }
        for (HttpRequest* r : requests) r->release();
    }
}

// Exchanges that end while an earlier delivery waits for the engine thread
// join it; a delivery dropped unrun (the engine thread's queue cleared, as
// a restart does) takes its exchanges with it, and later ones still come.
TEST_F(NetworkTest, DeliveriesAfterADroppedOneStillCome) {
    HttpClient* client = HttpClient::getInstance();
    int dropped = 0;
    auto* first = new HttpRequest;
    first->setUrl(http.url("/final"));
    first->setResponseCallback([&dropped](HttpClient*, HttpResponse*) { ++dropped; });
    const uint64_t seen = client->getDeliveriesPosted();
    client->sendImmediately(first);
    ASSERT_TRUE(client->waitForDeliveries(seen, 30.0));
    scheduler->removeAllFunctionsToBePerformed();
    for (int round = 0; round < 2; ++round) {
        int done = 0;
        std::vector<HttpRequest*> requests;
        for (int i = 0; i < 3; ++i) {
            auto* r = new HttpRequest;
            r->setUrl(http.url("/final"));
            r->setResponseCallback([&done](HttpClient*, HttpResponse* resp) { done += resp->getResponseCode() == 200; });
            client->sendImmediately(r);
            requests.push_back(r);
        }
        EXPECT_TRUE(pumpUntil([&] { return done == 3; }, 10000)) << "round " << round;
        for (HttpRequest* r : requests) r->release();
    }
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the dropped exchange was released";
    first->release();
}

// The idle time-out: a server silent for longer fails, one that keeps
// sending for longer in total does not.
TEST_F(NetworkTest, TimeoutIsAnIdleTimeout) {
    Exchange silent = run(http.url("/slow?ms=3500"), [](HttpRequest* r) { r->setTimeout(2.0f); });
    EXPECT_EQ(silent.code, -1);
    Exchange dripping = run(http.url("/drip?ms=100&n=35"), [](HttpRequest* r) { r->setTimeout(2.0f); });
    EXPECT_EQ(dripping.code, 200) << dripping.error;
    EXPECT_EQ(dripping.body, std::string(35, 'd'));
}

TEST_F(NetworkTest, BodyAboveTheCapFails) {
    HttpClient::setMaxResponseBytes(1000);
    Exchange small = run(http.url("/bytes?n=1000"));
    Exchange large = run(http.url("/bytes?n=1001"));
    HttpClient::setMaxResponseBytes(size_t(256) << 20);
    EXPECT_EQ(small.code, 200);
    EXPECT_EQ(large.code, -1);
    EXPECT_EQ(large.body, "");
}

TEST_F(NetworkTest, OnlyHttpAndHttps) {
    Exchange file = run("file:///etc/hostname");
    EXPECT_EQ(file.code, -1);
    EXPECT_EQ(file.body, "");
    Exchange redirected = run(http.url("/redirect?to=file:///etc/hostname"));
    EXPECT_EQ(redirected.code, -1);
}

TEST_F(NetworkTest, StopDropsExchangesInFlight) {
    auto* r = new HttpRequest;
    r->setUrl(http.url("/slow?ms=1000"));
    bool called = false;
    r->setResponseCallback([&](HttpClient*, HttpResponse*) { called = true; });
    HttpClient::getInstance()->sendImmediately(r);
    HttpClient::getInstance()->send(r);
    HttpClient::getInstance()->stop();
    pump(200);
    EXPECT_FALSE(called);
    EXPECT_EQ(r->getReferenceCount(), 1u);
    EXPECT_EQ(HttpClient::getInstance()->getInFlightCount(), 0u);
    // The next send starts a new thread.
    Exchange again = run(http.url("/final"));
    EXPECT_EQ(again.code, 200);
    r->release();
}

// An error text longer than 255 bytes is cut, made on loopback: a TLS name
// mismatch for a long ".localhost" name, which curl resolves itself.
TEST_F(TlsTest, LongErrorTextIsCut) {
    std::string host;
    while (host.size() < 180) host += std::string(60, 'a') + ".";
    host += "localhost";
    ASSERT_LE(host.size(), 253u);
    platform::net::setExtraCaFiles({certs + "ca.pem"});
    Exchange x = run("https://" + host + ":" + std::to_string(server.port()) + "/final");
    EXPECT_EQ(x.code, -1);
    EXPECT_EQ(x.error.size(), 255u) << x.error;
}

TEST_F(TlsTest, TrustTable) {
    nettest::Server selfSigned(certs + "self.pem", certs + "self.key");
    nettest::Server expired(certs + "expired.pem", certs + "expired.key");
    ASSERT_TRUE(selfSigned.ok() && expired.ok());
    ASSERT_EQ(testsupport::shell("printf 'not DER' > " + certs + "junk.der").status, 0);
    struct Row {
        std::string what;
        bool trustTestCa;
        std::string url;
        std::string pin;
        bool passes;
    };
    const std::string signedUrl = server.url("/final", true);
    const std::vector<Row> rows = {
        {"unknown CA", false, signedUrl, "", false},
        {"test CA", true, signedUrl, "", true},
        {"matching pin", false, selfSigned.url("/final"), certs + "self.pem", true},
        {"pin without an extension", false, selfSigned.url("/final"), certs + "self", true},
        {"pin of the signing CA", false, signedUrl, certs + "ca.pem", true},
        {"other pin", true, signedUrl, certs + "self.pem", false},
        {"pin, wrong host", false,
         "https://other.localhost:" + std::to_string(selfSigned.port()) + "/final", certs + "self.pem", false},
        {"pin, expired", false, expired.url("/final"), certs + "ca.pem", false},
        {"expired, test CA", true, expired.url("/final"), "", false},
        {"missing DER", true, signedUrl, certs + "missing.pem", false},
        {"not a certificate", true, signedUrl, certs + "junk.pem", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::net::setExtraCaFiles(row.trustTestCa ? std::vector<std::string>{certs + "ca.pem"}
                                                       : std::vector<std::string>{});
        Exchange x = run(row.url, [&](HttpRequest* r) { r->setSslCertificateFile(row.pin); });
        EXPECT_EQ(x.code, row.passes ? 200 : -1) << x.error;
        EXPECT_EQ(x.body, row.passes ? "final body" : "");
    }
}

// A CA file that is there and whose first FAULT_TIMES opens fail (run as
// test_network_unreadable_ca_Http, the fault interposer failing it) is left
// out of each of those exchanges only: the next exchange reads it again.
TEST_F(TlsTest, AnUnreadableCaFileIsReadAgainForHttp) {
    if (!nettest::faultInterposerLoaded()) GTEST_SKIP() << "runs as test_network_unreadable_ca_Http";
    const char* times = std::getenv("FAULT_TIMES");
    const int unreadable = times ? std::atoi(times) : 1;
    ASSERT_GE(unreadable, 1);
    platform::net::setExtraCaFiles({nettest::lateCaFile(certs)});
    for (int i = 0; i < unreadable; ++i)
        EXPECT_EQ(run(server.url("/final", true)).code, -1) << "the CA file was read after all, " << i;
    Exchange x = run(server.url("/final", true));
    EXPECT_EQ(x.code, 200) << x.error;
}

// A CA file that stays unreadable (a folder where the file should be) is
// tried at each exchange; once it is a file, it is trusted.
TEST_F(TlsTest, ACaFileThatStaysUnreadableIsTriedAtEachExchange) {
    const std::string ca = testsupport::tempPath("ca-folder.pem");
    ASSERT_EQ(::mkdir(ca.c_str(), 0700), 0);
    platform::net::setExtraCaFiles({ca});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(run(server.url("/final", true)).code, -1) << i;
    ASSERT_EQ(::rmdir(ca.c_str()), 0);
    ASSERT_EQ(testsupport::shell("cp " + certs + "ca.pem " + ca).status, 0);
    Exchange x = run(server.url("/final", true));
    EXPECT_EQ(x.code, 200) << x.error;
}

// A pinned and an unpinned request to the same server, in both orders, and
// in parallel: each is judged by its own trust, whatever connection or TLS
// session the other left behind.
TEST_F(TlsTest, PinnedAndUnpinnedNeverShareTrust) {
    nettest::Server selfSigned(certs + "self.pem", certs + "self.key");
    ASSERT_TRUE(selfSigned.ok());
    platform::net::setExtraCaFiles({certs + "ca.pem"});
    const std::string pin = certs + "self.pem";
    auto pinned = [&](HttpRequest* r) { r->setSslCertificateFile(pin); };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) EXPECT_EQ(run(selfSigned.url("/final"), pinned).code, 200);
        EXPECT_EQ(run(selfSigned.url("/final")).code, -1) << "unpinned, self-signed";
        if (round == 1) EXPECT_EQ(run(selfSigned.url("/final"), pinned).code, 200);
        // And on the CA-signed server: unpinned passes, pinned (to another certificate) fails.
        EXPECT_EQ(run(server.url("/final", true)).code, 200);
        EXPECT_EQ(run(server.url("/final", true), pinned).code, -1);
        EXPECT_EQ(run(server.url("/final", true)).code, 200);
    }
}
