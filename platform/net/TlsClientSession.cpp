#include "platform/net/TlsClientSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <algorithm>

namespace platform::net {

namespace {

bool isAddress(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

} // namespace

TlsClientSession::TlsClientSession(SSL_CTX* context, const std::string& host) {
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
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
    if (isAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    }
    SSL_set_verify(ssl_, SSL_VERIFY_PEER, nullptr);
    SSL_do_handshake(ssl_);
}

TlsClientSession::~TlsClientSession() {
    if (ssl_) SSL_free(ssl_);
}

bool TlsClientSession::fail(const std::string& what) {
    failed_ = true;
    why_ = what;
    ERR_clear_error();
    return false;
}

bool TlsClientSession::receive(const char* data, size_t size, std::string* plain) {
    if (failed_) return false;
    if (size > 0 && BIO_write(in_, data, int(size)) != int(size)) return fail("TLS: out of memory");
    if (!handshakeDone_) {
        const int result = SSL_do_handshake(ssl_);
        if (result != 1) {
            const int error = SSL_get_error(ssl_, result);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
            const long verify = SSL_get_verify_result(ssl_);
            if (verify != X509_V_OK) {
                return fail(std::string("TLS: the server's certificate is refused: ") +
                            X509_verify_cert_error_string(verify));
            }
            char text[256];
            ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
            return fail(std::string("TLS: the handshake failed: ") + text);
        }
        handshakeDone_ = true;
    }
    char buffer[16 * 1024];
    for (;;) {
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        if (n > 0) {
            plain->append(buffer, size_t(n));
            continue;
        }
        const int error = SSL_get_error(ssl_, n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return true;
        if (error == SSL_ERROR_ZERO_RETURN) {
            peerClosed_ = true;
            return true;
        }
        char text[256];
        ERR_error_string_n(ERR_peek_last_error(), text, sizeof text);
        return fail(std::string("TLS: ") + text);
    }
}

bool TlsClientSession::send(const char* data, size_t size) {
    if (failed_ || !handshakeDone_) return false;
    size_t done = 0;
    while (done < size) {
        const int n = SSL_write(ssl_, data + done, int(std::min<size_t>(size - done, 1 << 30)));
        if (n <= 0) return fail("TLS: a record could not be written");
        done += size_t(n);
    }
    return true;
}

bool TlsClientSession::hasOutput() const { return out_ && BIO_ctrl_pending(out_) > 0; }

void TlsClientSession::takeOutput(std::string& out, size_t headroom) {
    const size_t pending = out_ ? BIO_ctrl_pending(out_) : 0;
    out.resize(headroom + pending);
    const int n = pending ? BIO_read(out_, &out[headroom], int(pending)) : 0;
    out.resize(headroom + (n > 0 ? size_t(n) : 0));
}

} // namespace platform::net
