#pragma once
// Helpers shared by this executable's tests: a scratch folder, the user
// defaults pointed at a writable folder with its own key file, and a file's
// bytes.

#include "engine/files/AtomicFile.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gbtest {

// A fresh folder removed at the end of the scope.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gbnet-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Scratch() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline platform::UserDefaults::Writer atomicWriter() {
    return [](const std::string& path, const std::string& bytes, unsigned mode) {
        return engine::AtomicFile::write(path, bytes.data(), bytes.size(), mode);
    };
}

// The writable folder `<scratch>/writable` and the key `<scratch>/keys/k`.
inline void useDefaultsIn(const Scratch& scratch) {
    std::filesystem::create_directories(scratch / "writable");
    platform::SecretStore::setKeyFilePath(scratch / "keys/sdk-secret.key");
    platform::UserDefaults::standard().configure(scratch / "writable", atomicWriter());
}

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace gbtest

#include "platform/foundation/TextValues.h"

#include <ostream>

namespace platform {
// Values in failure messages as JSON (a scalar as its description).
inline void PrintTo(const Value& value, std::ostream* os) {
    bool container = value.type() == Value::Type::Array || value.type() == Value::Type::Dictionary;
    *os << (container ? value.toJson() : description(value));
}
} // namespace platform
