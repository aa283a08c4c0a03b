#pragma once
// The client's side of a TLS connection whose socket belongs to someone
// else (libwebsockets' raw connection, which this build cannot run TLS on):
// ciphertext from the socket goes in through receive() and plaintext comes
// out; plaintext goes in through send() and the ciphertext to write waits
// in takeOutput(). The server's certificate is checked against the trust of
// the context (chain and expiry) and against the host name (or address),
// which SNI names as well; a name OpenSSL will not take (a NUL in it, one
// too long for SNI) fails the session at once rather than leave the check
// off.
//
// What OpenSSL asks is answered: a write it cannot make yet (the server
// renegotiates, and its records must come first) is kept and made from
// receive() once they have; the server's close_notify is read
// (peerClosed()); the thread's error queue is cleared before each call, so
// that an error another library left there is not taken for this
// session's. Memory: the session keeps no more ciphertext than one send()
// makes until takeOutput(), and no more plaintext than what is held back
// by a renegotiation, so callers bound both by the size of what they send
// at once.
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

    // Takes bytes from the socket and appends what they decrypt to *plain;
    // writes what send() kept back once the session can. False once the
    // session failed (why()); the server's close_notify is no failure
    // (peerClosed(): nothing more is read).
    bool receive(const char* data, size_t size, std::string* plain);
    // Encrypts bytes to send (after the handshake), in order after earlier
    // ones; what cannot be written yet is kept (unsent()). False on failure.
    bool send(const char* data, size_t size);
    // Plaintext taken by send() and not yet encrypted.
    size_t unsent() const { return pending_.size(); }
    // Our close_notify: its record waits in takeOutput(). Nothing is sent
    // after it.
    void close();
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
    // Encrypts from pending_ until it is empty or OpenSSL waits for the
    // server; false on failure.
    bool writePending();
    std::string errorText(const char* what);

    SSL* ssl_ = nullptr;
    BIO* in_ = nullptr;  // from the socket, read by the session
    BIO* out_ = nullptr; // written by the session, for the socket
    bool handshakeDone_ = false;
    bool peerClosed_ = false;
    bool closed_ = false;
    bool failed_ = false;
    std::string why_;
    // Plaintext OpenSSL could not take yet, and the length of the write it
    // answered with "want read" (made again with that length).
    std::string pending_;
    size_t retryLength_ = 0;
};

} // namespace platform::net
