#pragma once
// The client's side of a TLS connection whose socket belongs to someone
// else (libwebsockets' raw connection, which this build cannot run TLS on):
// ciphertext from the socket goes in through receive() and plaintext comes
// out; plaintext goes in through send() and the ciphertext to write waits
// in takeOutput(). The server's certificate is checked against the trust of
// the context (chain and expiry) and against the host name (or address),
// which SNI names as well.
//
// One thread at a time.

#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace platform::net {

class TlsClientSession {
public:
    // Starts the handshake: its first records wait in takeOutput().
    TlsClientSession(SSL_CTX* context, const std::string& host);
    ~TlsClientSession();
    TlsClientSession(const TlsClientSession&) = delete;
    TlsClientSession& operator=(const TlsClientSession&) = delete;

    // Takes bytes from the socket and appends what they decrypt to *plain.
    // False once the session failed (why()); the server's close_notify is
    // no failure (peerClosed()).
    bool receive(const char* data, size_t size, std::string* plain);
    // Encrypts bytes to send (after the handshake); false on failure.
    bool send(const char* data, size_t size);
    // The ciphertext waiting to be written, taken into out (its memory
    // reused) after headroom bytes of room for the writer.
    void takeOutput(std::string& out, size_t headroom = 0);
    bool hasOutput() const;

    bool failed() const { return failed_; }
    bool handshakeDone() const { return handshakeDone_; }
    bool peerClosed() const { return peerClosed_; }
    const std::string& why() const { return why_; }

private:
    bool fail(const std::string& what);

    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;  // from the socket, read by the session
    BIO* out_ = nullptr; // written by the session, for the socket
    bool handshakeDone_ = false;
    bool peerClosed_ = false;
    bool failed_ = false;
    std::string why_;
};

} // namespace platform::net
