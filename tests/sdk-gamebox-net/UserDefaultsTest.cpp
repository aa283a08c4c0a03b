// The user defaults and their sealed secrets: values keep their type and
// survive a restart; the passwords and the session id never reach the
// defaults file nor any file of the writable folder in the clear; a tampered
// secret file or a missing key reads as absent.

#include "PrivateHome.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::SecretStore;
using platform::UserDefaults;
using platform::Value;

namespace {

// Drives the process-wide UserDefaults::standard() against scratch folders and checks what ends up
// on disk as well as what comes back. useDefaultsIn points the store and the key file at a new
// folder, values go in through setObject, and a second configure on the same folder drops to what
// the files hold, which stands in for a restart. Because the store and the key path are shared by
// the whole process, each test sets up what it relies on first. The last tests call SecretStore
// directly with keys of their own.
const char* kPassword = "p\xC3\xA4ss-W0rd-\xE5\xAF\x86\xE7\xA0\x81";

// Permission bits only, without the file type. A path that cannot be read gives 0, so a missing
// file fails a comparison with 0600 or 0700 instead of passing by accident.
unsigned modeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// Stores three secrets and one plain value, OV_username, which the tests use to tell the two kinds
// apart. The accounts value is a list of pairs, [["alice", password]]. A failing ASSERT here
// leaves only this helper; the calling test runs on.
void storeSecrets(UserDefaults& store) {
    Value accounts = Value::array();
    accounts.append(Value(Value::Array{Value("alice"), Value(kPassword)}));
    ASSERT_TRUE(store.setObject(Value(kPassword), "OV_pwd"));
    ASSERT_TRUE(store.setObject(Value("sid-0123456789"), "OV_sid"));
    ASSERT_TRUE(store.setObject(accounts, "OV_accounts"));
    ASSERT_TRUE(store.setObject(Value("alice"), "OV_username"));
}

} // namespace

TEST(UserDefaults, ValuesKeepTheirTypeAndSurviveARestart) {
    gbtest::Scratch scratch;
    gbtest::useDefaultsIn(scratch);
    auto& store = UserDefaults::standard();
    ASSERT_TRUE(store.setObject(Value(int64_t(2)), "OV_LoginStyle"));
    ASSERT_TRUE(store.setObject(Value("17"), "OV_noticeId"));
    ASSERT_TRUE(store.setObject(Value(1.5), "OV_ptbValue"));
    ASSERT_TRUE(store.setObject(Value(""), "OV_username"));
    ASSERT_TRUE(store.setObject(Value("gone"), "OV_isRz"));
    ASSERT_TRUE(store.setObject(Value(), "OV_isRz")); // the null marker removes

    store.configure(scratch / "writable", gbtest::atomicWriter()); // as a new start reads it
    EXPECT_EQ(store.objectForKey("OV_LoginStyle"), Value(int64_t(2)));
    EXPECT_EQ(store.objectForKey("OV_noticeId"), Value("17"));
    EXPECT_EQ(store.objectForKey("OV_ptbValue"), Value(1.5));
    EXPECT_TRUE(store.has("OV_username"));
    EXPECT_EQ(store.objectForKey("OV_username"), Value(""));
    EXPECT_FALSE(store.has("OV_isRz"));
    // Reads the file with a separate JSON parser, so a store that wrote 2 as "2" and converted it
    // back on reading would still be caught.
    auto check = testsupport::spawn({"/usr/bin/python3", "-c",
                                     "import json,sys; d=json.load(open(sys.argv[1])); "
                                     "print(type(d['OV_LoginStyle']).__name__, type(d['OV_noticeId']).__name__, "
                                     "'OV_isRz' in d)",
                                     store.path()});
    EXPECT_EQ(check.out, "int str False\n");
}

TEST(UserDefaults, NothingIsStoredBeforeConfiguration) {
    // An instance of its own, since the shared one may already have been configured by another
    // test.
    UserDefaults store;
    EXPECT_FALSE(store.setObject(Value("x"), "OV_username"));
    EXPECT_TRUE(store.objectForKey("OV_username").isNull());
}

TEST(SecretStore, SecretsStayOutOfTheWritableFolderInTheClear) {
    gbtest::Scratch scratch;
    gbtest::useDefaultsIn(scratch);
    auto& store = UserDefaults::standard();
    storeSecrets(store);

    auto keys = testsupport::spawn({"/usr/bin/python3", "-c",
                                    "import json,sys; d=json.load(open(sys.argv[1])); print(sorted(d))",
                                    store.path()});
    EXPECT_EQ(keys.out, "['OV_username']\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch / "writable")) {
        std::string bytes = gbtest::fileBytes(entry.path().string());
        EXPECT_EQ(bytes.find("W0rd"), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find("sid-0123456789"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(modeOf(store.secretPath()), 0600u);
    EXPECT_EQ(modeOf(scratch / "keys/sdk-secret.key"), 0600u);
    EXPECT_EQ(modeOf(scratch / "keys"), 0700u);

    // A new process reads them back.
    auto child = testsupport::spawn({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=SecretChild.PrintsTheSecrets"},
                                    {"GBNET_CHILD_DIR=" + scratch.path()});
    EXPECT_NE(child.out.find("pwd=" + std::string(kPassword) + "\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("sid=sid-0123456789\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("accounts=[[\"alice\",\"" + std::string(kPassword) + "\"]]\n"), std::string::npos)
        << child.out;
}

// Run by the test above in a process of its own.
TEST(SecretChild, PrintsTheSecrets) {
    // Set only by the parent test's spawn, so an ordinary run of the whole program skips this
    // test.
    const char* dir = getenv("GBNET_CHILD_DIR");
    if (!dir) GTEST_SKIP() << "run by SecretsStayOutOfTheWritableFolderInTheClear";
    std::string base = dir;
    // Must come before configure, which already needs the key while loading the secrets.
    SecretStore::setKeyFilePath(base + "/keys/sdk-secret.key");
    auto& store = UserDefaults::standard();
    store.configure(base + "/writable", gbtest::atomicWriter());
    printf("pwd=%s\nsid=%s\naccounts=%s\n", store.objectForKey("OV_pwd").asText().c_str(),
           store.objectForKey("OV_sid").asText().c_str(), store.objectForKey("OV_accounts").toJson().c_str());
}

TEST(SecretStore, ATamperedFileOrAMissingKeyReadsAsAbsentAndIsReplaced) {
    struct Case {
        const char* name;
        void (*spoil)(const gbtest::Scratch&);
        const char* logged;
    } cases[] = {
        {"flipped byte",
         [](const gbtest::Scratch& s) {
             std::string path = s / ("writable/" + std::string(UserDefaults::kSecretFileName));
             std::string bytes = gbtest::fileBytes(path);
             // Flips a single bit and keeps the length, so only the authentication can notice the
             // change.
             bytes[bytes.size() / 2] ^= 0x01;
             ASSERT_TRUE(engine::AtomicFile::write(path, bytes.data(), bytes.size(), 0600));
         },
         "do not authenticate"},
        {"missing key", [](const gbtest::Scratch& s) { std::filesystem::remove(s / "keys/sdk-secret.key"); },
         "no secret key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that damage from one cannot affect the next.
        gbtest::Scratch scratch;
        gbtest::useDefaultsIn(scratch);
        auto& store = UserDefaults::standard();
        storeSecrets(store);
        c.spoil(scratch);
        // Capturing starts after the spoiling, so the log holds configure's output alone.
        testing::internal::CaptureStdout();
        store.configure(scratch / "writable", gbtest::atomicWriter());
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // One line for the whole load, not one for each of the three lost secrets.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_FALSE(store.has("OV_pwd"));
        EXPECT_FALSE(store.has("OV_accounts"));
        EXPECT_EQ(store.objectForKey("OV_username"), Value("alice")); // the plain values stay

        // Losing the old secrets must not block new ones: this write has to succeed and survive
        // another load, even where the key file was deleted.
        ASSERT_TRUE(store.setObject(Value("new-sid"), "OV_sid"));
        store.configure(scratch / "writable", gbtest::atomicWriter());
        EXPECT_EQ(store.objectForKey("OV_sid"), Value("new-sid"));
    }
}

TEST(SecretStore, EverySealHasAFreshNonceAndTheHeaderIsAuthenticated) {
    std::string key(32, 'k');
    auto a = SecretStore::seal("{}", key), b = SecretStore::seal("{}", key);
    ASSERT_TRUE(a && b);
    // Same text and same key, so only a nonce chosen per call can make the results differ.
    EXPECT_NE(*a, *b);
    EXPECT_EQ(SecretStore::open(*a, key), "{}");
    std::string wrongVersion = *a;
    // Changes one byte near the front and leaves the rest as sealed; open must still refuse.
    wrongVersion[4] = 2;
    EXPECT_FALSE(SecretStore::open(wrongVersion, key));
    // The other key has the right length, so the refusal cannot come from a size check.
    EXPECT_FALSE(SecretStore::open(*a, std::string(32, 'j')));
    EXPECT_FALSE(SecretStore::open(a->substr(0, 20), key));
}

TEST(SecretStore, TheDefaultKeyPathFollowsXdgConfigHome) {
    // Earlier tests may have left the static key path pointing into a scratch folder.
    SecretStore::setKeyFilePath("");
    std::string expected = std::string(getenv("XDG_CONFIG_HOME")) + "/game-runtime/sdk-secret.key";
    EXPECT_EQ(SecretStore::keyFilePath(), expected);
    // rfind from position 0 matches only at the start, making this a prefix test. Both variables
    // must be set, as a string cannot be built from a null getenv result.
    EXPECT_EQ(expected.rfind(getenv("HOME"), 0), 0u); // this process's own folder (PrivateHome.cpp)
}
