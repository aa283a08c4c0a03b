/*
 * Keeps the process-wide list of extra CA files and turns PEM or DER data into trust material: one
 * PEM text for libraries that take a bundle, or certificates added to an OpenSSL context. One
 * mutex guards the list, the cached bundle and a generation number; the list comes from the
 * environment at first use unless it was set before. A bundle is built outside the lock and cached
 * only under the generation it was built from. The two OpenSSL helpers use none of this state.
 */
#include "platform/net/TlsTrust.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/ReadFile.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform::net {

namespace {

struct TrustState {
    std::mutex mutex;
    bool read = false;
    std::vector<std::string> files;
    std::shared_ptr<const std::string> bundle;
    uint64_t generation = 0; // bumped whenever the list is set
};

TrustState& state() {
    static TrustState* s = new TrustState; // lives as long as the process: worker threads use it at exit
    return *s;
}

// Empty items are dropped, so "a::b:" gives "a" and "b". A null text, which getenv returns for an
// unset variable, gives an empty list.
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

// The caller holds s.mutex. An unset variable counts as read too, so the environment is looked at
// once at most.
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
    // A thread still reading the old files then finds another number and does not cache its bundle
    // for the new list.
    ++s.generation;
}

std::shared_ptr<const std::string> extraTrustBundle() {
    TrustState& s = state();
    std::vector<std::string> files;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ensureRead(s);
        if (s.files.empty()) return nullptr;
        if (s.bundle) return s.bundle;
        files = s.files;
        generation = s.generation;
    }
    // Read without the lock: a file that cannot be read is read again at
    // each exchange, and one exchange's reads must not hold up the others.
    // Such a file leaves this bundle without it, and the bundle is not kept.
    // One not there is left out.
    bool complete = true;
    std::string pem;
    FileContents system = readFileContents(kSystemCaFile);
    if (system.read()) pem = std::move(system.bytes);
    else complete = complete && system.status == FileContents::Status::Absent;
    for (const std::string& file : files) {
        FileContents text = readFileContents(file);
        if (!text.read()) {
            const bool absent = text.status == FileContents::Status::Absent;
            engine::log("%s: cannot read the CA file %s (%s), left out%s", kCaFilesVariable, file.c_str(),
                        strerrordesc_np(text.error), absent ? "" : " of this exchange");
            complete = complete && absent;
            continue;
        }
        // A PEM marker must start its line; without this newline the END line of one file could
        // run into the BEGIN line of the next.
        if (!pem.empty() && pem.back() != '\n') pem += '\n';
        pem += text.bytes;
    }
    auto bundle = std::make_shared<const std::string>(std::move(pem));
    if (complete) {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Unless the list changed meanwhile.
        if (s.generation == generation && !s.bundle) s.bundle = bundle;
    }
    return bundle;
}

bool trustCaFile(SSL_CTX* ctx, const std::string& path, bool* unread) {
    const FileContents text = readFileContents(path);
    *unread = text.status == FileContents::Status::Failed;
    // BIO_new_mem_buf takes the length as an int and reads the bytes in place, so text has to
    // outlive bio.
    if (!text.read() || text.bytes.size() > size_t(INT_MAX)) return false;
    BIO* bio = BIO_new_mem_buf(text.bytes.data(), int(text.bytes.size()));
    if (!bio) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    int added = 0;
    // Ends when no further certificate can be read; those added before a block that does not parse
    // stay in the store.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // A certificate already there is no failure.
        if (X509_STORE_add_cert(store, cert) == 1 ||
            ERR_GET_REASON(ERR_peek_last_error()) == X509_R_CERT_ALREADY_IN_HASH_TABLE)
            ++added;
        // The store holds its own reference, so this one is released whether or not the
        // certificate was added.
        X509_free(cert);
    }
    BIO_free(bio);
    // The read that ends the loop leaves an error in the thread's queue, where a later TLS call
    // could take it for its own.
    ERR_clear_error();
    return added > 0;
}

std::optional<std::string> derCertificateToPem(const std::string& der) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* cert = d2i_X509(nullptr, &p, long(der.size()));
    // d2i_X509 moves p past what it parsed, so p short of the end means that bytes follow the
    // certificate.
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
        // The memory belongs to the BIO, so it is copied before BIO_free.
        pem = std::string(data, size_t(size));
    }
    BIO_free(bio);
    X509_free(cert);
    return pem;
}

} // namespace platform::net
