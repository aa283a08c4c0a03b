// The facilities a process opens once and keeps: one failed call, at start
// or later, costs that call at most; the next use works and nothing stored
// is lost. One row per facility and moment: the failure armed, the
// facility started (or used), then used until it must work.

#include "InterruptingFileSystem.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioEngineImpl.h"
#include "engine/canvas/FontLoader.h"
#include "engine/files/FileUtils.h"
#include "engine/files/LocalStorage.h"
#include "engine/foundation/RetryInterrupted.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/CanvasBackend.h"
#include "platform/graphics/Fonts.h"
#include "platform/ui/TextMeasure.h"

#include <gtest/gtest.h>

#include <AL/alc.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <optional>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using filetest::Call;
using platform::Value;

// The canvas tests' font configuration (DejaVu only) with a font cache of
// this run's own, set before fontconfig first reads one: the FreeFont files
// load as new families, and each fonts row starts without a cache, so that
// fontconfig reads the font folders themselves.
// The folder holding the configuration, the cache and a font folder, removed at exit.
struct FontsRoot {
    fs::path root;
    ~FontsRoot() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};
const FontsRoot fontsRoot = [] {
    std::string pattern = (fs::temp_directory_path() / "facilities-fonts-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return FontsRoot{};
    std::ifstream in(std::string(ENGINE_BINARY_DIR) + "/tests/canvas/fonts.conf");
    std::string conf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const fs::path cache = fs::path(pattern) / "cache";
    // A folder of this run's own too, where a test puts files that are no fonts.
    const fs::path folder = fs::path(pattern) / "fonts";
    fs::create_directories(folder);
    conf = std::regex_replace(conf, std::regex("<cachedir>[^<]*</cachedir>"),
                              "<cachedir>" + cache.string() + "</cachedir><dir>" + folder.string() + "</dir>");
    std::ofstream(fs::path(pattern) / "fonts.conf") << conf;
    setenv("FONTCONFIG_FILE", (fs::path(pattern) / "fonts.conf").c_str(), 1);
    return FontsRoot{pattern};
}();
const fs::path fontCache = fontsRoot.root / "cache";

// The face the canvas's font resolves to, after a text measured with it.
std::string canvasFace(platform::graphics::CanvasBackend& canvas) {
    canvas.measureText("Hamburgefonts");
    return canvas.describeFont();
}
bool isDejaVu(const std::string& face) { return face.rfind("DejaVu Sans 20px", 0) == 0; }

// The user defaults' writer: the whole file at once.
bool writeWhole(const std::string& path, const std::string& bytes, unsigned) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out.flush());
}

class Facilities : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "facilities-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        platform::SecretStore::setKeyFilePath((dir / "key" / "secret.key").string());
    }
    void TearDown() override {
        engine::localStorageFree();
        platform::SecretStore::setKeyFilePath("");
        platform::UserDefaults::standard().configure("", nullptr);
        fs::remove_all(dir);
    }

    std::string db() const { return (dir / "jsb.sqlite").string(); }

    // A store with rows, closed again: the file a later start opens.
    void storeWithRows() {
        ASSERT_TRUE(engine::localStorageInit(db()));
        ASSERT_TRUE(engine::localStorageSetItem("kept", "yes"));
        engine::localStorageFree();
    }
    static std::string item(const std::string& key) {
        std::string value = "<missing>";
        engine::localStorageGetItem(key, &value);
        return value;
    }

    // User defaults with a plain and a secret value, written by an earlier run.
    void defaultsWritten() {
        auto& defaults = platform::UserDefaults::standard();
        defaults.configure(dir.string(), writeWhole);
        ASSERT_TRUE(defaults.setObject(Value(std::string("plain")), "kept"));
        ASSERT_TRUE(defaults.setObject(Value(std::string("secret")), "OV_sid"));
        defaults.configure("", nullptr);
    }
    static bool defaultsWhole() {
        auto& defaults = platform::UserDefaults::standard();
        return defaults.objectForKey("kept").asText() == "plain" && defaults.objectForKey("OV_sid").asText() == "secret";
    }

    fs::path dir;
};

TEST_F(Facilities, OneFailedCallAtStartOrLaterCostsThatCallAtMost) {
    auto& defaults = platform::UserDefaults::standard();
    // Audio: the device's open fails while `failOpens` is above 0.
    int failOpens = 0;
    engine::AudioEngineImpl::DeviceChoice choice;
    choice.open = [&failOpens]() -> ALCdevice* { return failOpens-- > 0 ? nullptr : alcOpenDevice(nullptr); };
    engine::AudioEngineImpl::setDeviceChoice(choice);
    const std::string freeSans = "url('/usr/share/fonts/truetype/freefont/FreeSans.ttf')";
    const std::string freeSerif = "url('/usr/share/fonts/truetype/freefont/FreeSerif.ttf')";
    // The fonts: fontconfig's configuration and font folders, read at the
    // first text, the canvas's font set to DejaVu Sans.
    std::optional<platform::graphics::CanvasBackend> canvas;
    const auto firstText = [&] {
        canvas.emplace();
        canvas->updateFont("DejaVu Sans", 20, false);
        canvas->measureText("Hamburgefonts");
    };
    const auto failFontFolder = [] {
        fs::remove_all(fontCache);
        filetest::failNext(Call::OpenDir, EIO, "/dejavu");
    };
    double uiWidth = 0;
    const platform::ui::Size unbounded{platform::ui::kUnbounded, platform::ui::kUnbounded};
    const auto uiText = [&] { return platform::ui::TextMeasure::boundingRect("Hamburgefonts", 20, unbounded).width; };
    const auto fontsWhole = [&] {
        return isDejaVu(canvasFace(*canvas)) && platform::graphics::findFontByName("DejaVu Sans", nullptr);
    };

    struct Row {
        const char* what;
        std::function<void()> prepare; // what an earlier run left
        std::function<void()> arm;     // the one failure
        std::function<void()> act;     // the call it lands in (its result may be a failure)
        std::function<bool()> works;   // the next use, and what is stored
    };
    const Row rows[] = {
        {"localStorage: the first sync at start answers EINTR after syncing", [] {},
         [] { filetest::interruptAfterActing(Call::Sync); }, [&] { engine::localStorageInit(db()); },
         [] { return engine::localStorageSetItem("a", "1") && item("a") == "1"; }},
        {"localStorage: the open of a new store fails at start", [] {},
         [] { filetest::failNext(Call::Open, EIO, "/jsb.sqlite"); }, [&] { engine::localStorageInit(db()); },
         [] { return engine::localStorageSetItem("a", "1") && item("a") == "1"; }},
        // SQLite opens a file it cannot open for writing read-only.
        {"localStorage: the open of a stored store fails at start", [&] { storeWithRows(); },
         [] { filetest::failNext(Call::Open, EIO, "/jsb.sqlite"); }, [&] { engine::localStorageInit(db()); },
         [] { return engine::localStorageSetItem("a", "1") && item("a") == "1" && item("kept") == "yes"; }},
        {"localStorage: a sync of a later write answers EINTR after syncing",
         [&] { ASSERT_TRUE(engine::localStorageInit(db())); }, [] { filetest::interruptAfterActing(Call::Sync); },
         [] { EXPECT_TRUE(engine::localStorageSetItem("a", "1")); },
         [] { return engine::localStorageSetItem("b", "2") && item("a") == "1" && item("b") == "2"; }},
        {"localStorage: a later write fails", [&] { ASSERT_TRUE(engine::localStorageInit(db())); },
         [] { filetest::failNext(Call::Write, EIO); }, [] { engine::localStorageSetItem("a", "1"); },
         [] { return engine::localStorageSetItem("a", "1") && item("a") == "1"; }},
        {"user defaults: the read of the file fails at start", [&] { defaultsWritten(); },
         [] { filetest::failNext(Call::Open, EIO, "/UserDefaults.json"); },
         [&] { defaults.configure(dir.string(), writeWhole); },
         [&] { return defaults.setObject(Value(std::string("new")), "other") && defaultsWhole(); }},
        {"user defaults: a later write fails", [&] { defaults.configure(dir.string(), writeWhole); },
         [] {}, [&] { defaults.configure(dir.string(), [](auto&&...) { return false; }); defaults.setObject(Value(1.0), "x"); },
         [&] {
             defaults.configure(dir.string(), writeWhole);
             return defaults.setObject(Value(std::string("plain")), "kept") &&
                    defaults.setObject(Value(std::string("secret")), "OV_sid") && defaultsWhole();
         }},
        {"secret store: the read of the sealed file fails at start", [&] { defaultsWritten(); },
         [] { filetest::failNext(Call::Open, EIO, "/.sdk-secrets"); },
         [&] { defaults.configure(dir.string(), writeWhole); },
         [&] { return defaults.setObject(Value(std::string("new")), "OV_pwd") && defaultsWhole(); }},
        {"secret store: the read of the key fails at start", [&] { defaultsWritten(); },
         [] { filetest::failNext(Call::Open, EIO, "/secret.key"); },
         [&] { defaults.configure(dir.string(), writeWhole); },
         [&] { return defaults.setObject(Value(std::string("new")), "OV_pwd") && defaultsWhole(); }},
        {"secret store: the key's read fails at a later save", [&] { defaultsWritten(); defaults.configure(dir.string(), writeWhole); },
         [] { filetest::failNext(Call::Open, EIO, "/secret.key"); },
         [&] { defaults.setObject(Value(std::string("new")), "OV_pwd"); },
         [&] { return defaults.setObject(Value(std::string("new")), "OV_pwd") && defaultsWhole(); }},
        {"audio: the device's open fails at start", [] {}, [&] { failOpens = 1; },
         [] { engine::AudioEngine::lazyInit(); },
         [] { return engine::AudioEngine::lazyInit() && engine::AudioEngineImpl::device() != nullptr; }},
        {"audio: the device's open fails at a later start", [] { ASSERT_TRUE(engine::AudioEngine::lazyInit()); },
         [&] { engine::AudioEngine::end(); failOpens = 1; }, [] { engine::AudioEngine::lazyInit(); },
         [] { return engine::AudioEngine::lazyInit() && engine::AudioEngineImpl::device() != nullptr; }},
        {"fonts cache: the read of a font folder fails at the first text", [] {}, failFontFolder, firstText,
         fontsWhole},
        // A later read of the fonts (another re-read, say) that fails once: a
        // font the game loaded is there after it too.
        {"fonts cache: a later read of a font folder fails",
         [&] {
             firstText();
             ASSERT_TRUE(engine::loadFont("Mono", "url('/usr/share/fonts/truetype/freefont/FreeMono.ttf')"));
         },
         failFontFolder, [&] { FcInitReinitialize(); canvasFace(*canvas); },
         [&] { return fontsWhole() && platform::graphics::findFontByName("FreeMono", nullptr); }},
        // The SDK screens' text: the same fontconfig, through pango's default
        // font map, which keeps its view until told (here as at a first read).
        {"fonts cache: a read of a font folder fails before an SDK screen's text", [&] { uiWidth = uiText(); },
         failFontFolder,
         [&] {
             FcInitReinitialize();
             pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(pango_cairo_font_map_get_default()));
             uiText();
         },
         [&] { return uiWidth > 0 && uiText() == uiWidth; }},
        {"fonts: the open of the first font file answers EINTR", [] {},
         [] { engine::interrupted::interruptNextCallsOnThisThread(1); }, [&] { EXPECT_TRUE(engine::loadFont("A", freeSans)); },
         // The interruption came (a pending one would be taken here).
         [] { return !engine::interrupted::takeInjectedFailure() && engine::getFontFamilyNameMap().count("A") == 1; }},
        {"fonts: the open of a later font file fails", [] {},
         [] { filetest::failNext(Call::Open, EIO, "/FreeSerif.ttf"); }, [&] { engine::loadFont("B", freeSerif); },
         [&] { return engine::loadFont("B", freeSerif) == std::optional<std::string>("FreeSerif"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        row.prepare();
        row.arm();
        row.act();
        EXPECT_FALSE(filetest::interruptionPending()) << "the failure never came";
        EXPECT_TRUE(row.works());
        engine::localStorageFree();
        engine::AudioEngine::end();
        defaults.configure("", nullptr);
    }
    engine::AudioEngineImpl::setDeviceChoice({});
    canvas.reset();
}

// A configured folder whose one font file gives no font: one fontconfig
// refuses, read whole (no font inside, whatever its name), is no font, and
// nothing is read again for it; one that cannot be read (a link to this
// process's memory, whose first page answers a read with EIO) may give fonts
// once it reads, and the fonts are read again at the next 3 texts, not at
// every text. Once the folder holds neither, nothing is read again.
TEST_F(Facilities, AFolderWhoseFontFileGivesNoFontIsReadAgainOnlyWhenItCouldNotBeRead) {
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> make;
        unsigned readsAgain;
    };
    const std::vector<Row> rows = {
        {"refused", [](const fs::path& file) { std::ofstream(file) << "no font"; }, 0},
        {"unreadable", [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); }, 3},
    };
    const fs::path folder = fontCache.parent_path() / "fonts";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path file = folder / (std::string(row.what) + ".ttf");
        row.make(file);
        FcInitReinitialize();  // a read that finds the folder
        const unsigned before = platform::graphics::fontsGeneration();
        platform::graphics::CanvasBackend canvas;
        canvas.updateFont("DejaVu Sans", 20, false);
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(isDejaVu(canvasFace(canvas)));
        EXPECT_EQ(platform::graphics::fontsGeneration() - before, row.readsAgain);

        fs::remove(file);
        FcInitReinitialize();
        const unsigned whole = platform::graphics::fontsGeneration();
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(isDejaVu(canvasFace(canvas)));
        EXPECT_EQ(platform::graphics::fontsGeneration(), whole);
    }
}

} // namespace
