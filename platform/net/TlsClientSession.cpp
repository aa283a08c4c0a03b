#include "platform/net/TlsClientSession.h"

#include "platform/net/UrlPolicy.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>

namespace platform::net {

namespace {

// The most plaintext handed to one SSL_write: what one call may leave in the
// output BIO.
constexpr size_t kMaxWrite = size_t(1) << 30;

} // namespace

TlsClientSession::TlsClientSession(SSL_CTX* context, const std::string& host) {
    ERR_clear_error();
    ssl_ = context ? SSL_new(context) : nullptr;
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    if (!ssl_ || !in_ || !out_) {
        BIO_free(in_);
        BIO_free(out_);
        in_ = out_ = nullptr;
        fail("no TLS session");
        return;
    }
    // Reads of an empty memory BIO ask for more rather than end the stream.
    BIO_set_mem_eof_return(in_, -1);
    SSL_set_bio(ssl_, in_, out_); // the session owns both now
    SSL_set_connect_state(ssl_);
    // A write made again after "want read" may come from another buffer
    // (pending_ rather than the caller's).
    SSL_set_mode(ssl_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The name is checked, or the session does not start: a call that fails
    // here would leave nothing to check. A NUL anywhere is refused here
    // (OpenSSL takes one at the end, SNI any: the name sent would not be
    // the name given).
    if (host.find('\0') != std::string::npos) {
        fail("TLS: the server's name holds a NUL");
        return;
    }
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    if (isNumericHost(host)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
            fail(errorText("TLS: the server's address cannot be checked"));
            return;
        }
    } else {
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        // The whole length: OpenSSL refuses a name with a NUL inside.
        if (host.empty() || X509_VERIFY_PARAM_set1_host(param, host.data(), host.size()) != 1) {
            fail(errorText("TLS: the server's name cannot be checked"));
            return;
        }
        if (SSL_set_tlsext_host_name(ssl_, host.c_str()) != 1) {
            fail(errorText("TLS: the server's name cannot be sent (SNI)"));
            return;
        }
    }
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    ERR_clear_error();
    SSL_do_handshake(ssl_);
    ERR_clear_error();
}

TlsClientSession::~TlsClientSession() {
    if (ssl_) SSL_free(ssl_);
}

std::string TlsClientSession::errorText(const char* what) {
    const unsigned long error = ERR_peek_last_error();
    if (!error) return what;
    char text[256];
    ERR_error_string_n(error, text, sizeof text);
    return std::string(what) + ": " + text;
}

bool TlsClientSession::fail(const std::string& what) {
    failed_ = true;
    why_ = what;
    ERR_clear_error();
    return false;
}

bool TlsClientSession::receive(const char* data, size_t size, std::string* plain) {
    if (failed_) return false;
    if (peerClosed_) return true;
    if (size > 0 && BIO_write(in_, data, int(size)) != int(size)) return fail("TLS: out of memory");
    if (!handshakeDone_) {
        ERR_clear_error();
        const int result = SSL_do_handshake(ssl_);
        if (result != 1) {
            const int error = SSL_get_error(ssl_, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
            const long verify = SSL_get_verify_result(ssl_);
            if (verify != X509_V_OK) {
                return fail(std::string("TLS: the server's certificate is refused: ") +
                            X509_verify_cert_error_string(verify));
            }
            return fail(errorText("TLS: the handshake failed"));
        }
        handshakeDone_ = true;
    }
    char buffer[16 * 1024];
    for (;;) {
        ERR_clear_error();
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            plain->append(buffer, size_t(n));
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
        if (error == SSL_ERROR_ZERO_RETURN) {
            peerClosed_ = true;
            pending_.clear();
            return true;
        }
        return fail(errorText("TLS"));
    }
    // A renegotiation that held our writes back may have ended.
    return pending_.empty() || writePending();
}

bool TlsClientSession::send(const char* data, size_t size) {
    if (failed_ || !handshakeDone_ || closed_ || peerClosed_) return false;
    // Behind what waits already, in order.
    if (!pending_.empty()) {
        pending_.append(data, size);
        return true;
    }
    size_t done = 0;
    while (done < size) {
        const size_t length = std::min(size - done, kMaxWrite);
        ERR_clear_error();
        const int n = SSL_write(ssl_, data + done, int(length));
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            // OpenSSL waits for the server (a renegotiation): kept, and
            // written with the same length once its records have come.
            pending_.assign(data + done, size - done);
            retryLength_ = length;
            return true;
        }
        return fail(errorText("TLS: a record could not be written"));
    }
    return true;
}

bool TlsClientSession::writePending() {
    size_t done = 0;
    while (done < pending_.size()) {
        const size_t length = retryLength_ ? retryLength_ : std::min(pending_.size() - done, kMaxWrite);
        ERR_clear_error();
        const int n = SSL_write(ssl_, pending_.data() + done, int(length));
        if (n > 0) {
            retryLength_ = 0;
            done += size_t(n);
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            retryLength_ = length;
            break;
        }
        return fail(errorText("TLS: a record could not be written"));
    }
    pending_.erase(0, done);
    // Room kept for a large write held back goes with it.
    if (pending_.empty() && pending_.capacity() > (size_t(1) << 20)) std::string().swap(pending_);
    return true;
}

void TlsClientSession::close() {
    if (failed_ || closed_ || !ssl_) return;
    closed_ = true;
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

bool TlsClientSession::hasOutput() const { return out_ && BIO_ctrl_pending(out_) > 0; }

void TlsClientSession::takeOutput(std::string& out, size_t headroom) {
    const size_t pending = out_ ? BIO_ctrl_pending(out_) : 0;
    out.resize(headroom + pending);
    const int n = pending ? BIO_read(out_, &out[headroom], int(pending)) : 0;
    out.resize(headroom + (n > 0 ? size_t(n) : 0));
}

} // namespace platform::net
