#include "platform/net/TlsTrust.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace platform::net {

namespace {

struct TrustState {
    std::mutex mutex;
    bool read = false;
    std::vector<std::string> files;
    std::shared_ptr<const std::string> bundle;
};

TrustState& state() {
    static TrustState* s = new TrustState; // lives as long as the process: worker threads use it at exit
    return *s;
}

std::vector<std::string> splitList(const char* text) {
    std::vector<std::string> out;
    std::string item;
    for (const char* p = text; p && *p; ++p) {
        if (*p == ':') {
            if (!item.empty()) out.push_back(item);
            item.clear();
        } else {
            item += *p;
        }
    }
    if (!item.empty()) out.push_back(item);
    return out;
}

// A file's text; nothing when it could not be read, with *absent telling a
// file that is not there from one whose open or read failed.
std::optional<std::string> readText(const std::string& path, bool* absent) {
    *absent = false;
    const int fd = engine::retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) {
        *absent = errno == ENOENT || errno == ENOTDIR;
        return std::nullopt;
    }
    std::string text;
    char chunk[16384];
    ssize_t n;
    while ((n = engine::retryInterrupted([&] { return ::read(fd, chunk, sizeof chunk); })) > 0) text.append(chunk, size_t(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return text;
}

void ensureRead(TrustState& s) {
    if (s.read) return;
    s.read = true;
    s.files = splitList(std::getenv(kCaFilesVariable));
    s.bundle.reset();
}

} // namespace

std::vector<std::string> extraCaFiles() {
    TrustState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureRead(s);
    return s.files;
}

void setExtraCaFiles(std::vector<std::string> files) {
    TrustState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.read = true;
    s.files = std::move(files);
    s.bundle.reset();
}

std::shared_ptr<const std::string> extraTrustBundle() {
    TrustState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ensureRead(s);
    if (s.files.empty()) return nullptr;
    if (s.bundle) return s.bundle;
    // A file that could not be read leaves this bundle without it and is not
    // kept: the next exchange reads the files again. One not there is left out.
    bool complete = true;
    bool absent = false;
    std::string pem;
    if (std::optional<std::string> system = readText(kSystemCaFile, &absent)) pem = std::move(*system);
    else complete = complete && absent;
    for (const std::string& file : s.files) {
        std::optional<std::string> text = readText(file, &absent);
        if (!text) {
            engine::log("%s: cannot read the CA file %s, left out%s", kCaFilesVariable, file.c_str(),
                        absent ? "" : " of this exchange");
            complete = complete && absent;
            continue;
        }
        if (!pem.empty() && pem.back() != '\n') pem += '\n';
        pem += *text;
    }
    auto bundle = std::make_shared<const std::string>(std::move(pem));
    if (complete) s.bundle = bundle;
    return bundle;
}

bool trustCaFile(SSL_CTX* ctx, const std::string& path, bool* unread) {
    bool absent = false;
    std::optional<std::string> text = readText(path, &absent);
    *unread = !text && !absent;
    if (!text || text->size() > size_t(INT_MAX)) return false;
    BIO* bio = BIO_new_mem_buf(text->data(), int(text->size()));
    if (!bio) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // A certificate already there is no failure.
        if (X509_STORE_add_cert(store, cert) == 1 ||
            ERR_GET_REASON(ERR_peek_last_error()) == X509_R_CERT_ALREADY_IN_HASH_TABLE)
            ++added;
        X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error();
    return added > 0;
}

std::optional<std::string> derCertificateToPem(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, long(der.size()));
    if (!cert || p != reinterpret_cast<const unsigned char*>(der.data()) + der.size()) {
        X509_free(cert);
        engine::log("pinned certificate: not one DER certificate (%zu bytes)", der.size());
        return std::nullopt;
    }
    BIO* bio = BIO_new(BIO_s_mem());
    std::optional<std::string> pem;
    if (bio && PEM_write_bio_X509(bio, cert) == 1) {
        char* data = nullptr;
        long size = BIO_get_mem_data(bio, &data);
        pem = std::string(data, size_t(size));
    }
    BIO_free(bio);
    X509_free(cert);
    return pem;
}

} // namespace platform::net
