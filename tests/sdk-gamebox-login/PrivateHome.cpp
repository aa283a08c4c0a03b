// Before any test runs, HOME and XDG_CONFIG_HOME point at a folder of this
// process, so a test that misses the key-file setting can never reach the
// real user's key (CI runs as root, and /root/.config outlives the run).

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

struct PrivateHome {
    std::string home;
    PrivateHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gblogin-home-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        home = pattern;
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        unsetenv("SDK_SECRET_KEY_FILE");
    }
    ~PrivateHome() {
        std::error_code error;
        std::filesystem::remove_all(home, error);
    }
} privateHome;

} // namespace
