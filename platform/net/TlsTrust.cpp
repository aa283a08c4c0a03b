#include "platform/net/TlsTrust.h"

#include "engine/foundation/Log.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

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

std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
    std::string pem = readText(kSystemCaFile).value_or("");
    for (const std::string& file : s.files) {
        std::optional<std::string> text = readText(file);
        if (!text) {
            engine::log("%s: cannot read the CA file %s, left out", kCaFilesVariable, file.c_str());
            continue;
        }
        if (!pem.empty() && pem.back() != '\n') pem += '\n';
        pem += *text;
    }
    s.bundle = std::make_shared<const std::string>(std::move(pem));
    return s.bundle;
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
