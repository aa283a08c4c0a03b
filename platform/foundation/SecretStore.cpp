/*
 * Seals a dictionary of secrets as JSON with AES-256-GCM and opens it again, the key living in a
 * file of its own. Saving finds or makes the key, seals the JSON and passes the bytes to the
 * caller's writer. Reading takes the reverse path and keeps two outcomes apart: a file that could
 * not be read now, and content that is missing or unusable. Between calls memory holds just the
 * key path override; the key is read from disk again for each save or read that needs it.
 */
#include "platform/foundation/SecretStore.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/foundation/StaleTemporaries.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The array also holds a terminating zero, so copies and comparisons name four bytes explicitly.
constexpr char kMagic[] = "GRSS";
constexpr unsigned char kVersion = 1;
// Sizes in bytes; the header is the four magic bytes and the version. The shortest sealed data,
// for an empty text, is 5 + 12 + 16 = 33 bytes.
constexpr size_t kHeader = 5, kNonce = 12, kTag = 16, kKey = 32;

std::string& pathOverride() {
    static std::string path;
    return path;
}

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
// continues from where it stopped. On false the buffer may be partly filled and must not be used.
bool randomBytes(unsigned char* out, size_t size) {
    while (size > 0) {
        ssize_t got = getrandom(out, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        size -= size_t(got);
    }
    return true;
}

enum class Read { Done, Absent, TooLarge, Failed };

// Absent: no file. Failed: the file is there and could not be read, which
// may pass; TooLarge (more than `limit` bytes) does not.
Read readSmallFile(const std::string& path, std::string* out, size_t limit) {
    int fd = engine::retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return errno == ENOENT ? Read::Absent : Read::Failed;
    out->clear();
    char buffer[4096];
    ssize_t n;
    // An interrupted read stays in the loop with n negative; the body then appends nothing and the
    // read is made again.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) out->append(buffer, size_t(n));
        // Leaves as soon as the limit is passed, so a huge file costs at most one buffer beyond
        // it.
        if (out->size() > limit) break;
    }
    // close may change errno, and callers log it after a Failed result.
    const int error = errno;
    ::close(fd);
    errno = error;
    if (out->size() > limit) return Read::TooLarge;
    return n == 0 ? Read::Done : Read::Failed;
}

// Makes each missing directory of `dir` with mode 0700.
bool makeDirectories(const std::string& dir) {
    // Begins at 1 so that a leading slash does not yield an empty name. For "/a/b" it makes "/a"
    // and then "/a/b"; a directory that already exists gives EEXIST and is passed over.
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/') continue;
        std::string part = dir.substr(0, at);
        if (engine::retryInterrupted([&] { return ::mkdir(part.c_str(), 0700); }) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The key; nothing when there is none or it is unusable, and *failed set
// when the key file is there and could not be read.
std::optional<std::string> readKey(const std::string& path, bool* failed = nullptr) {
    std::string key;
    // The limit is one byte above the key size: a 33-byte file is still read whole and gets the
    // size message below, while a longer one comes back as TooLarge and yields nothing.
    const Read read = readSmallFile(path, &key, kKey + 1);
    if (failed) *failed = read == Read::Failed;
    if (read != Read::Done) return std::nullopt;
    FAIL_IF(key.size() != kKey, std::nullopt, "the secret key file %s is not %zu bytes", path.c_str(), kKey);
    return key;
}

// The key, made once: written to a private temporary file and linked into
// place, so a concurrent maker never reads half a key.
std::optional<std::string> readOrMakeKey(const std::string& path) {
    if (auto key = readKey(path)) return key;
    // A key file that exists but gave no key is left alone; replacing it would make everything
    // sealed under the old key impossible to open.
    FAIL_IF(access(path.c_str(), F_OK) == 0, std::nullopt, "the secret key file %s is unusable", path.c_str());
    size_t slash = path.rfind('/');
    FAIL_IF(slash == std::string::npos || slash == 0, std::nullopt, "the secret key file needs an absolute path");
    FAIL_IF(!makeDirectories(path.substr(0, slash)), std::nullopt, "cannot make the folder of %s: %s", path.c_str(),
            strerrordesc_np(errno));
    unsigned char bytes[kKey];
    FAIL_IF(!randomBytes(bytes, kKey), std::nullopt, "no random bytes for the secret key");
    // The process id keeps concurrent makers apart, and clearStaleKeyTemporaries reads it back
    // from the name, so the ".new-" part must stay the same in both places.
    std::string temp = path + ".new-" + std::to_string(getpid());
    bool ownFile = false;
    int fd = engine::createExclusiveRetryingInterrupted(temp.c_str(), O_WRONLY | O_CLOEXEC, 0600, &ownFile);
    if (fd < 0 && ownFile) {
        // The interrupted attempt made it: the name is this process's.
        engine::unlinkRetryingInterrupted(temp.c_str());
        fd = engine::createExclusiveRetryingInterrupted(temp.c_str(), O_WRONLY | O_CLOEXEC, 0600, nullptr);
    }
    FAIL_IF(fd < 0, std::nullopt, "cannot create %s: %s", temp.c_str(), strerrordesc_np(errno));
    // A short write counts as a failure. The fsync comes before the link so that, after a crash,
    // the final name does not stand for a key whose bytes never reached the disk.
    bool written = engine::retryInterrupted([&] { return ::write(fd, bytes, kKey); }) == ssize_t(kKey) &&
                   engine::retryInterrupted([&] { return ::fsync(fd); }) == 0;
    // close is the left operand, so the descriptor is closed even when the write failed.
    written = (::close(fd) == 0) && written;
    // EEXIST, also after an interrupted link that made it, reads the key in place.
    int linked = written ? engine::retryInterrupted([&] { return ::link(temp.c_str(), path.c_str()); }) : -1;
    // Kept because the unlink below may change errno. link refuses an existing name with EEXIST,
    // where rename would replace a key another process may already be using.
    int error = errno;
    engine::unlinkRetryingInterrupted(temp.c_str());
    // Wiped before the checks below, so their early returns do not leave the key on the stack.
    OPENSSL_cleanse(bytes, kKey);
    FAIL_IF(!written, std::nullopt, "cannot write %s", temp.c_str());
    FAIL_IF(linked != 0 && error != EEXIST, std::nullopt, "cannot place %s: %s", path.c_str(), strerrordesc_np(error));
    return readKey(path); // ours, or the one another process placed first
}

// Frees the context on each way out of seal and open; the free call accepts null, so a failed
// allocation needs no special case.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

// Takes the first source that gives a path. An empty SDK_SECRET_KEY_FILE counts as unset, and
// XDG_CONFIG_HOME or HOME counts only when it starts with a slash. The result is empty when none
// applies: save then refuses, and read finds no key.
std::string SecretStore::keyFilePath() {
    if (!pathOverride().empty()) return pathOverride();
    if (const char* set = getenv("SDK_SECRET_KEY_FILE"); set && *set) return set;
    std::string config;
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') config = xdg;
    else if (const char* home = getenv("HOME"); home && home[0] == '/') config = std::string(home) + "/.config";
    if (config.empty()) return {};
    return config + "/game-runtime/sdk-secret.key";
}

void SecretStore::setKeyFilePath(const std::string& path) { pathOverride() = path; }

void SecretStore::clearStaleKeyTemporaries() {
    const std::string path = keyFilePath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    const std::string prefix = path.substr(slash + 1) + ".new-";
    engine::removeTemporariesOfEndedProcesses(path.substr(0, slash), [&](const char* name) -> pid_t {
        if (strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
        char* end = nullptr;
        const long pid = strtol(name + prefix.size(), &end, 10);
        // The rest of the name must be a positive number with nothing after it:
        // "sdk-secret.key.new-4711" gives 4711, "sdk-secret.key.new-47x" gives 0, meaning not one
        // of these temporaries. The upper bound keeps the value within pid_t.
        return end != name + prefix.size() && *end == '\0' && pid > 0 && pid < (1L << 30) ? pid_t(pid) : 0;
    });
}

std::optional<std::string> SecretStore::seal(const std::string& plain, const std::string& key) {
    FAIL_IF(key.size() != kKey, std::nullopt, "the secret key is not %zu bytes", kKey);
    // Sized for the finished file, since GCM ciphertext is as long as its text: 100 bytes become 5
    // + 12 + 100 + 16 = 133.
    std::string out(kHeader + kNonce + plain.size() + kTag, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    memcpy(bytes, kMagic, 4);
    bytes[4] = kVersion;
    // Must be fresh for each seal: reusing a nonce under the same key breaks both the secrecy and
    // the authentication of GCM.
    FAIL_IF(!randomBytes(bytes + kHeader, kNonce), std::nullopt, "no random bytes for the nonce");
    CipherContext c;
    int length = 0;
    // The order matters: cipher, nonce length, then key and nonce. The update without an output
    // buffer feeds the header in as authenticated but unencrypted data, and the tag exists only
    // after the final step. The chain stops at the first failure.
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 bytes + kHeader) == 1 &&
              EVP_EncryptUpdate(c.ctx, nullptr, &length, bytes, int(kHeader)) == 1 &&
              EVP_EncryptUpdate(c.ctx, bytes + kHeader + kNonce, &length,
                                reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(c.ctx, bytes + kHeader + kNonce + length, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, int(kTag), bytes + out.size() - kTag) == 1;
    FAIL_IF(!ok, std::nullopt, "sealing the secrets failed");
    return out;
}

std::optional<std::string> SecretStore::open(const std::string& sealed, const std::string& key) {
    // The length test precedes the looks at the magic and the version, so neither reads past the
    // end of short data.
    if (key.size() != kKey || sealed.size() < kHeader + kNonce + kTag || memcmp(sealed.data(), kMagic, 4) != 0 ||
        static_cast<unsigned char>(sealed[4]) != kVersion)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.data());
    size_t cipherSize = sealed.size() - kHeader - kNonce - kTag;
    std::string plain(cipherSize, '\0');
    CipherContext c;
    int length = 0;
    unsigned char tag[kTag];
    memcpy(tag, bytes + sealed.size() - kTag, kTag);
    // Mirrors seal, header included, so a changed header byte fails as well. The update already
    // writes text before anything is verified; the final step compares the tag, and until it
    // succeeds the text must not be used.
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonce), nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 bytes + kHeader) == 1 &&
              EVP_DecryptUpdate(c.ctx, nullptr, &length, bytes, int(kHeader)) == 1 &&
              EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(plain.data()), &length,
                                bytes + kHeader + kNonce, int(cipherSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, int(kTag), tag) == 1 &&
              EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(plain.data()) + length, &length) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

// Here a file that could not be read also becomes an empty dictionary, so a caller cannot tell it
// from having no secrets; read keeps that difference.
Value SecretStore::load(const std::string& path) { return read(path).value_or(Value::dictionary()); }

std::optional<Value> SecretStore::read(const std::string& path) {
    std::string sealed;
    // Accepts up to 16 MiB (16777216 bytes).
    const Read file = readSmallFile(path, &sealed, size_t(16) << 20);
    if (file == Read::Absent) return Value::dictionary();
    FAIL_IF(file == Read::TooLarge, Value::dictionary(), "the secrets in %s are too large: they read as absent",
            path.c_str());
    if (file == Read::Failed) {
        engine::log("the secrets in %s are unreadable: %s", path.c_str(), strerrordesc_np(errno));
        return std::nullopt;
    }
    std::string keyPath = keyFilePath();
    bool keyFailed = false;
    auto key = readKey(keyPath, &keyFailed);
    // errno still comes from the failed read of the key file, so nothing that may change it
    // belongs between readKey and this line.
    FAIL_IF(keyFailed, std::nullopt, "the secret key %s is unreadable: %s", keyPath.c_str(), strerrordesc_np(errno));
    FAIL_IF(!key, Value::dictionary(), "no secret key at %s: the saved secrets read as absent", keyPath.c_str());
    auto plain = open(sealed, *key);
    OPENSSL_cleanse(key->data(), key->size());
    FAIL_IF(!plain, Value::dictionary(), "the secrets in %s do not authenticate: they read as absent", path.c_str());
    auto values = Value::fromJson(*plain, "secrets");
    OPENSSL_cleanse(plain->data(), plain->size());
    FAIL_IF(!values || values->type() != Value::Type::Dictionary, Value::dictionary(),
            "the secrets in %s are no dictionary", path.c_str());
    return *values;
}

bool SecretStore::save(const std::string& path, const Value& values, const Writer& writer) {
    FAIL_IF(!writer, false, "no writer for the secrets");
    std::string keyPath = keyFilePath();
    FAIL_IF(keyPath.empty(), false, "no secret key file setting (HOME unset)");
    auto key = readOrMakeKey(keyPath);
    if (!key) return false;
    std::string plain = values.toJson();
    auto sealed = seal(plain, *key);
    // Both wipes come before the check of `sealed`, so they also run when sealing failed.
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(key->data(), key->size());
    if (!sealed) return false;
    return writer(path, *sealed, 0600);
}

} // namespace platform
