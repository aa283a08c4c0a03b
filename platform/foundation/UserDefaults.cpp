/*
 * Keeps settings in two dictionaries in memory, one for plain keys and one for secret keys, each
 * backed by its own file. Gets and sets pass through readFiles, which loads whatever is still
 * unread, so a failed load is tried again there. A set changes a copy, writes it out whole, and
 * puts it in memory only once the write has succeeded, so a failed write leaves memory as it was.
 */
#include "platform/foundation/UserDefaults.h"

#include "engine/foundation/Log.h"
#include "platform/foundation/ReadFile.h"
#include "platform/foundation/TextValues.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform {

UserDefaults& UserDefaults::standard() {
    static UserDefaults store;
    return store;
}

std::string UserDefaults::path() const { return directory_.empty() ? std::string() : directory_ + "/" + kFileName; }

std::string UserDefaults::secretPath() const {
    return directory_.empty() ? std::string() : directory_ + "/" + kSecretFileName;
}

void UserDefaults::configure(const std::string& directory, Writer writer) {
    directory_ = directory;
    while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
    writer_ = std::move(writer);
    values_ = Value::dictionary();
    secrets_ = Value::dictionary();
    // Without a directory there is nothing to read, so both flags start true and readFiles leaves
    // the empty dictionaries alone. With one, both start false and the call below loads both
    // files: its argument only selects which flag is returned.
    valuesRead_ = secretsRead_ = directory_.empty();
    if (!directory_.empty()) SecretStore::clearStaleKeyTemporaries();
    readFiles(false);
}

bool UserDefaults::readFiles(bool secret) const {
    if (!valuesRead_) {
        // Only a file that is not there reads as absent: any other failure
        // of the open or the read (EIO, EINTR, ENOMEM) is a read to make again.
        FileContents text = readFileContents(path());
        if (text.status == FileContents::Status::Absent) {
            valuesRead_ = true;
        } else if (text.read()) {
            // Bytes that arrived count as read even if they do not parse, so the file is not
            // parsed again at each get.
            valuesRead_ = true;
            auto stored = Value::fromJson(text.bytes, "user defaults");
            if (stored && stored->type() == Value::Type::Dictionary) values_ = *stored;
            else engine::log("UserDefaults: %s is no JSON object; starting empty", path().c_str());
            // A secret key found in the plain file (written by hand) is
            // ignored, and the next write leaves it out.
            for (const auto& key : secretKeys_) values_.remove(key);
        } else {
            engine::log("UserDefaults: cannot read %s: %s; read again at the next use", path().c_str(),
                        strerrordesc_np(text.error));
        }
    }
    // An empty result leaves secretsRead_ false, so the next get or set tries again; plain keys
    // work meanwhile.
    if (!secretsRead_) {
        if (auto secrets = SecretStore::read(secretPath())) {
            secrets_ = std::move(*secrets);
            secretsRead_ = true;
        }
    }
    return secret ? secretsRead_ : valuesRead_;
}

Value UserDefaults::objectForKey(const std::string& key) const {
    const bool secret = isSecretKey(key);
    if (!readFiles(secret)) return Value();
    return secret ? secrets_.get(key) : values_.get(key);
}

bool UserDefaults::has(const std::string& key) const {
    const bool secret = isSecretKey(key);
    if (!readFiles(secret)) return false;
    return secret ? secrets_.has(key) : values_.has(key);
}

int64_t UserDefaults::integerForKey(const std::string& key) const { return integerValue(objectForKey(key)); }

bool UserDefaults::setObject(const Value& value, const std::string& key) {
    FAIL_IF(directory_.empty() || !writer_, false, "user defaults: no directory configured");
    bool secret = isSecretKey(key);
    FAIL_IF(!readFiles(secret), false, "user defaults: %s was not stored: the stored values could not be read",
            key.c_str());
    // The change goes into a copy because the write can still fail. Copying a Value is deep, so
    // next shares nothing with the dictionary in memory.
    Value next = secret ? secrets_ : values_;
    if (value.isNull()) next.remove(key);
    else next.set(key, value);
    bool written = false;
    if (secret) {
        written = SecretStore::save(secretPath(), next, writer_);
    } else {
        std::string json = next.toJson();
        // Even an empty dictionary is written as {}, so an empty text can only mean failure.
        // Stopping here keeps the writer from replacing the stored file with nothing.
        FAIL_IF(json.empty(), false, "user defaults: the value of %s cannot be stored", key.c_str());
        written = writer_(path(), json, 0666);
    }
    FAIL_IF(!written, false, "user defaults: %s was not stored", key.c_str());
    (secret ? secrets_ : values_) = std::move(next);
    return true;
}

} // namespace platform
