// The client's TLS session (platform/net/TlsClientSession.h) against a real
// OpenSSL server in the same process, the records carried between them by
// the test: the name it checks, what it does when OpenSSL asks it to wait
// (a renegotiation), the server's close_notify, and errors another library
// left on the thread's error queue.

#include "platform/net/TlsClientSession.h"
#include "tests/support/Peer.h"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::net::TlsClientSession;

namespace {

// A server over memory BIOs showing one of the test certificates, and a
// client context trusting the test CA.
class TlsPair {
public:
    TlsPair(const std::string& certificate, int maxVersion = 0) {
        const std::string certs = testsupport::testCertificates();
        server_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(server_, (certs + certificate + ".pem").c_str());
        SSL_CTX_use_PrivateKey_file(server_, (certs + certificate + ".key").c_str(), SSL_FILETYPE_PEM);
        if (maxVersion) SSL_CTX_set_max_proto_version(server_, maxVersion);
        client_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(client_, (certs + "ca.pem").c_str(), nullptr);
        ssl_ = SSL_new(server_);
        in_ = BIO_new(BIO_s_mem());
        out_ = BIO_new(BIO_s_mem());
        BIO_set_mem_eof_return(in_, -1);
        SSL_set_bio(ssl_, in_, out_);
        SSL_set_accept_state(ssl_);
    }
    ~TlsPair() {
        SSL_free(ssl_);
        SSL_CTX_free(server_);
        SSL_CTX_free(client_);
    }

    SSL_CTX* clientContext() const { return client_; }
    SSL* server() const { return ssl_; }

    // Hands the server's records to the client, and no more.
    bool toClient(TlsClientSession& client, std::string* plain) {
        const size_t pending = BIO_ctrl_pending(out_);
        if (pending == 0) return true;
        std::string bytes(pending, '\0');
        BIO_read(out_, &bytes[0], int(pending));
        return client.receive(bytes.data(), bytes.size(), plain);
    }

    // Carries records both ways until neither side has more; the server
    // reads what the client sent into received. False once the client
    // failed. With staleError, an error of another library sits on the
    // thread's queue at every call into the client.
    bool pump(TlsClientSession& client, std::string* plain = nullptr, bool staleError = false) {
        std::string scratch;
        for (int round = 0; round < 100; ++round) {
            bool moved = false;
            std::string records;
            client.takeOutput(records);
            if (!records.empty()) {
                BIO_write(in_, records.data(), int(records.size()));
                moved = true;
            }
            char buffer[16384];
            for (;;) {
                const int n = SSL_read(ssl_, buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, size_t(n));
            }
            ERR_clear_error();
            const size_t pending = BIO_ctrl_pending(out_);
            if (pending > 0) {
                std::string bytes(pending, '\0');
                BIO_read(out_, &bytes[0], int(pending));
                if (staleError) ERR_raise(ERR_LIB_USER, 1);
                if (!client.receive(bytes.data(), bytes.size(), plain ? plain : &scratch)) return false;
                moved = true;
            }
            if (!moved) return !client.failed();
        }
        return !client.failed();
    }

    std::string received;

private:
    SSL_CTX* server_ = nullptr;
    SSL_CTX* client_ = nullptr;
    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;
    BIO* out_ = nullptr;
};

// A name OpenSSL will not take must fail the session: left unchecked, the
// certificate of any host the CA vouches for would do.
TEST(TlsClientSession, ANameOpenSslRefusesFailsTheSession) {
    struct Case {
        const char* label;
        std::string host;
        bool starts;
    };
    const std::vector<Case> cases = {
        {"a NUL inside the name", std::string("localhost\0.x", 12), false},
        {"a NUL at its end", std::string("localhost\0", 10), false},
        {"longer than SNI takes", std::string(300, 'a'), false},
        {"empty", "", false},
        {"a name", "localhost", true},
        {"an IPv4 address", "127.0.0.1", true},
        {"an IPv6 address", "::1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TlsPair pair("other"); // made for another host only
        TlsClientSession client(pair.clientContext(), c.host);
        EXPECT_EQ(!client.failed(), c.starts) << client.why();
        // Whatever starts is checked: the certificate is for another host.
        if (!client.failed()) {
            EXPECT_FALSE(pair.pump(client));
            EXPECT_NE(client.why().find("certificate"), std::string::npos) << client.why();
        }
    }
}

// An error another library left on the thread's queue is not the session's:
// OpenSSL's answer to each call is read after clearing it.
TEST(TlsClientSession, AnErrorLeftOnTheQueueIsNotTheSessions) {
    TlsPair pair("server");
    TlsClientSession client(pair.clientContext(), "localhost");
    ASSERT_FALSE(client.failed()) << client.why();
    std::string plain;
    ASSERT_TRUE(pair.pump(client, &plain, true)) << client.why();
    ASSERT_TRUE(client.handshakeDone()) << client.why();
    ERR_raise(ERR_LIB_USER, 1);
    ASSERT_TRUE(client.send("ping", 4)) << client.why();
    ASSERT_TRUE(pair.pump(client, &plain, true)) << client.why();
    EXPECT_EQ(pair.received, "ping");
    SSL_write(pair.server(), "pong", 4);
    ASSERT_TRUE(pair.pump(client, &plain, true)) << client.why();
    EXPECT_EQ(plain, "pong");
    ERR_clear_error();
}

// A TLS 1.2 server renegotiates while the client sends: OpenSSL answers the
// writes with "want read" until the server's records come. Nothing is
// lost, nothing reordered, and the session goes on.
TEST(TlsClientSession, WritesDuringARenegotiationWaitForIt) {
    TlsPair pair("server", TLS1_2_VERSION);
    TlsClientSession client(pair.clientContext(), "localhost");
    ASSERT_TRUE(pair.pump(client)) << client.why();
    ASSERT_TRUE(client.handshakeDone());
    ASSERT_EQ(SSL_renegotiate(pair.server()), 1);
    ASSERT_LE(SSL_do_handshake(pair.server()), 1); // the HelloRequest, and the server waits
    ERR_clear_error();
    std::string expected;
    std::string plain;
    size_t heldBack = 0;
    for (int i = 0; i < 40; ++i) {
        // The server's records reach the client before its next sends,
        // what the client writes back reaches the server only every fifth:
        // the client's writes fall inside the renegotiation.
        ASSERT_TRUE(pair.toClient(client, &plain)) << client.why();
        const std::string message = "message " + std::to_string(i) + ";" + std::string(size_t(i) * 700, 'x');
        ASSERT_TRUE(client.send(message.data(), message.size())) << i << ": " << client.why();
        heldBack = std::max(heldBack, client.unsent());
        expected += message;
        if (i % 5 == 4) ASSERT_TRUE(pair.pump(client, &plain)) << client.why();
    }
    ASSERT_TRUE(pair.pump(client, &plain)) << client.why();
    EXPECT_GT(heldBack, 0u) << "the renegotiation never held a write back";
    EXPECT_EQ(client.unsent(), 0u);
    EXPECT_EQ(SSL_renegotiate_pending(pair.server()), 0) << "the renegotiation did not end";
    EXPECT_TRUE(pair.received == expected) << pair.received.size() << " bytes of " << expected.size();
    // And the session still carries both ways.
    SSL_write(pair.server(), "after", 5);
    ASSERT_TRUE(pair.pump(client, &plain)) << client.why();
    EXPECT_EQ(plain, "after");
}

// The server's close_notify is read: the session says so, sends nothing
// more, and answers with its own.
TEST(TlsClientSession, TheServersCloseNotifyIsRead) {
    TlsPair pair("server");
    TlsClientSession client(pair.clientContext(), "localhost");
    ASSERT_TRUE(pair.pump(client)) << client.why();
    SSL_write(pair.server(), "last", 4);
    SSL_shutdown(pair.server());
    std::string plain;
    ASSERT_TRUE(pair.pump(client, &plain)) << client.why();
    EXPECT_EQ(plain, "last");
    EXPECT_TRUE(client.peerClosed());
    EXPECT_FALSE(client.failed());
    EXPECT_FALSE(client.send("more", 4));
    client.close();
    pair.pump(client, &plain);
    EXPECT_EQ(SSL_get_shutdown(pair.server()) & SSL_RECEIVED_SHUTDOWN, SSL_RECEIVED_SHUTDOWN);
}

} // namespace
