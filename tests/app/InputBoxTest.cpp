// The text input box on the real engine and view layer, launched as the shell
// launches it on a manual clock: a script records what reaches
// jsb.onTextInput and the touch callbacks; keys, text and composition come
// from the test driver, touches on the GL view as the input sources give them.

#include "LaunchFixture.h"

#include "app/TouchRouting.h"
#include "engine/bindings/core/jsb_global.h"
#include "engine/files/FileUtils.h"
#include "engine/application/CCEAGLView.h"
#include "engine/script-engine/ScriptEngine.h"
#include "engine/widgets/InputBox.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using engine::InputBox;
using platform::ui::Key;
using platform::ui::Rect;

namespace {

// `events` is a global variable, so a later script can point it at another array and recorded()
// will read that one. Text events keep name and text as "input:ab"; touches keep only their kind.
constexpr const char* kRecorder = R"(
var events = [];
jsb.onTextInput = function (name, text) { events.push(name + ':' + text); };
jsb.onTouchStart = function () { events.push('touchstart'); };
jsb.onTouchMove = function () { events.push('touchmove'); };
jsb.onTouchEnd = function () { events.push('touchend'); };
)";

// The shell's application with the global script functions and the recorder.
class ScriptedApplication : public engine::Application {
public:
    ScriptedApplication(int width, int height, engine::ApplicationSettings settings)
        : engine::Application("Game", width, height, std::move(settings)) {}
    // The registration callback has to be in place before start(), and the recorder can run only
    // after it, because it assigns to the jsb object. A failure of either step makes the launch
    // report false.
    bool applicationDidFinishLaunching() override {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->addRegistrationCallback(jsb_register_global_variables);
        return engine->start() && engine->evalString(kRecorder);
    }
};

// Runs the whole launch with a script engine behind it. The input box and the engine are
// process-wide, so each test begins and ends with the box hidden, and tests drive the box through
// scripts, the test driver and touches on the GL view.
class InputBoxTest : public launchtest::LaunchFixture {
protected:
    void SetUp() override {
        LaunchFixture::SetUp();
        InputBox::hide(); // the box outlives every launch, as it does in a process
        // The doubled backslash puts the escape itself into the file, so the strings reader has to
        // decode it; the "send" title is later expected as UTF-8 "S\xC3\xA9nd".
        writeStrings("en.lproj", "/* confirm titles */\n\"done\" = \"Finish\";\n\"send\" = \"S\\u00e9nd\";\n");
        engine::FileUtils::getInstance()->setDefaultResourceRootPath(bundleDirectory);
        engine::FileUtils::getInstance()->setSearchPaths({});
        auto s = settings(false);
        // Puts the scripted application in place of the game's own, so the launch runs the
        // recorder and no game script.
        s.makeApplication = [](int width, int height, engine::ApplicationSettings appSettings) {
            return static_cast<engine::Application*>(new ScriptedApplication(width, height, std::move(appSettings)));
        };
        sdk::StandInChannel::useAnswers({}, &loop);
        controller = std::make_unique<app::AppController>(std::move(s));
        controller->applicationDidFinishLaunchingWithOptions();
        for (int i = 0; i < 3; ++i) turn();
        ASSERT_TRUE(se::ScriptEngine::getInstance()->isValid());
        driver->advance(4.5); // past the launch splash: the game view takes presses again
    }
    void TearDown() override {
        InputBox::hide();
        engine::FileUtils::getInstance()->purgeCachedEntries();
        // The controller is ended before the base class takes its fixture down; the check covers a
        // setup that stopped before creating one.
        if (controller) controller->applicationWillTerminate();
        LaunchFixture::TearDown();
    }

    void writeStrings(const std::string& folder, const std::string& text) {
        std::filesystem::create_directories(bundleDirectory + "/" + folder);
        std::ofstream(bundleDirectory + "/" + folder + "/Localizable.strings") << text;
    }

    // A failed assertion leaves only this helper, not the calling test, which goes on with the
    // failure recorded.
    void eval(const std::string& script) {
        ASSERT_TRUE(se::ScriptEngine::getInstance()->evalString(script.c_str())) << script;
    }
    // What the scripts recorded since the last call, joined by '|'.
    std::string recorded() {
        se::Value out;
        EXPECT_TRUE(se::ScriptEngine::getInstance()->evalString(
            "(function () { var e = events.join('|'); events.length = 0; return e; })()", -1, &out));
        // The replacement text matches no expected list, so a wrong result type shows up in the
        // failure message.
        return out.isString() ? out.asString() : "<not a string>";
    }
    // Gives the scripts a fresh world: globals are registered again and the recorder defined anew.
    // The native box is not touched, so an open one keeps its text and goes on taking keys.
    void restartEngine() {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        engine->cleanup();
        engine->addRegistrationCallback(jsb_register_global_variables);
        ASSERT_TRUE(engine->start());
        eval(kRecorder);
    }
    // Takes the source text of a script object. Showing again while a box is open applies the new
    // options to it, which several loops rely on by not hiding between cases.
    void show(const std::string& options) { eval("jsb.showInputBox(" + options + ")"); }

    engine::CCEAGLView& glView() { return *controller->application()->getView(); }
    void touch(app::TouchPhase phase, float x, float y) { app::deliverTouches(glView(), phase, {{7, x, y}}); }
    // Stays above the box: the highest frame expected in these tests starts at y 256, and the
    // touch ends at y 110.
    void touchGame() {
        touch(app::TouchPhase::BEGAN, 100, 100);
        touch(app::TouchPhase::MOVED, 110, 110);
        touch(app::TouchPhase::ENDED, 110, 110);
    }
    // A press on the confirm button where the input sources would give it.
    void pressConfirm() {
        // The touch goes to the GL view, not to the button. Screen coordinates can be used as they
        // are because that view fills the screen.
        auto frame = platform::ui::TestDriver::screenFrame(*InputBox::confirmButton());
        auto c = frame.center();
        touch(app::TouchPhase::BEGAN, float(c.x), float(c.y));
        touch(app::TouchPhase::ENDED, float(c.x), float(c.y));
    }
    // Asks for the control, its place in a view and the box's own flag together, so a box that is
    // only half closed does not count as open.
    static bool onScreen() {
        auto control = InputBox::currentControl();
        return control && control->superview() && InputBox::isShown();
    }
};

TEST_F(InputBoxTest, EventSequences) {
    // Tracing the first row: typing a and b sends "input:a" and "input:ab", then the button sends
    // "confirm:ab" and, as it also closes the box, "complete:ab". With confirmHold the complete
    // event is missing and the box stays. Escape and hideInputBox close it without any event.
    struct Case {
        const char* name;
        const char* options;
        std::function<void()> act;
        const char* events;
        bool open;
    } cases[] = {
        {"confirm closes", "{defaultValue: '', maxLength: -1, multiple: false}",
         [this] { driver->typeText("a"), driver->typeText("b"), pressConfirm(); },
         "input:a|input:ab|confirm:ab|complete:ab", false},
        {"confirm held", "{defaultValue: 'x', maxLength: -1, multiple: false, confirmHold: true}",
         [this] { pressConfirm(); }, "confirm:x", true},
        {"return in the field", "{defaultValue: 'ab', maxLength: -1, multiple: false}",
         [this] { driver->pressKey(Key::Return); }, "complete:ab", false},
        {"return in the text view", "{defaultValue: 'ab', maxLength: -1, multiple: true}",
         [this] { driver->pressKey(Key::Return); }, "input:ab\n", true},
        {"confirm in the text view", "{defaultValue: 'a\\nb', maxLength: -1, multiple: true}",
         [this] { pressConfirm(); }, "confirm:a\nb|complete:a\nb", false},
        {"touch on the game", "{defaultValue: 'ab', maxLength: -1, multiple: false}",
         [this] { touchGame(); }, "complete:ab", false},
        {"keyboard hides by itself", "{defaultValue: 'ab', maxLength: -1, multiple: false}",
         [this] { driver->pressKey(Key::Escape); }, "", false},
        {"hideInputBox", "{defaultValue: 'ab', maxLength: -1, multiple: true}",
         [this] { eval("jsb.hideInputBox()"); }, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.options);
        ASSERT_TRUE(onScreen());
        c.act();
        EXPECT_EQ(recorded(), c.events);
        EXPECT_EQ(onScreen(), c.open);
        // Needed for the cases that leave the box open: the next touch would otherwise close it
        // and send "complete" instead of reaching the scripts, as the "touch on the game" case
        // shows.
        InputBox::hide();
        // Once closed, touches reach the scripts again.
        touchGame();
        EXPECT_EQ(recorded(), "touchstart|touchmove|touchend");
    }
}

TEST_F(InputBoxTest, MaxLengthCutsAtCodePoints) {
    // Limits count UTF-16 units, and fractions are dropped: with "5.9", "abc" then "def" ends as
    // "abcde". An emoji takes two units and is kept or dropped whole. A limit of 0 cuts everything
    // but still sends an event for each typed text, and -1 means no limit.
    struct Case {
        const char* maxLength;
        // Each entry is typed as one event. In the table, the literal is split before "c" because
        // c is a hex digit and would otherwise be read as part of the \x80 escape.
        std::vector<std::string> typed;
        const char* events;
        const char* text;
    } cases[] = {
        {"0", {"a", "b"}, "input:|input:", ""},
        {"-1", {"abcdefgh"}, "input:abcdefgh", "abcdefgh"},
        {"5.9", {"abc", "def"}, "input:abc|input:abcde", "abcde"},
        {"3", {"ab\xF0\x9F\x98\x80"}, "input:ab", "ab"},              // the pair would need units 3 and 4
        {"4", {"ab\xF0\x9F\x98\x80" "c"}, "input:ab\xF0\x9F\x98\x80", "ab\xF0\x9F\x98\x80"},
        {"4", {"pasted text"}, "input:past", "past"},                // one event with the cut text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("maxLength ") + c.maxLength);
        show(std::string("{defaultValue: '', multiple: false, maxLength: ") + c.maxLength + "}");
        for (const auto& text : c.typed) driver->typeText(text);
        EXPECT_EQ(recorded(), c.events);
        EXPECT_EQ(InputBox::currentControl()->text(), c.text);
    }
}

TEST_F(InputBoxTest, CompositionSendsOneInputOnCommit) {
    for (const char* multiple : {"false", "true"}) {
        SCOPED_TRACE(multiple);
        // Room for one more unit after the "a", so the three-letter composition goes past the
        // limit while the committed character just fits.
        show(std::string("{defaultValue: 'a', maxLength: 2, multiple: ") + multiple + "}");
        driver->setMarkedText("n");
        driver->setMarkedText("ni");
        driver->setMarkedText("nih"); // past the limit while composing: not cut yet
        EXPECT_EQ(recorded(), "");
        EXPECT_EQ(InputBox::currentControl()->text(), "anih");
        // Replaces the marked "nih" by one character, a single UTF-16 unit, so the text is 1 + 1 =
        // 2 units long and nothing is cut.
        driver->typeText("\xE4\xBD\xA0"); // the commit
        EXPECT_EQ(recorded(), "input:a\xE4\xBD\xA0");
        EXPECT_FALSE(InputBox::currentControl()->hasMarkedText());
    }
}

TEST_F(InputBoxTest, FrameIsTheBottomStripRaisedByTheKeyboard) {
    // The expected top is 667 - keyboard - height, with a height of 40 for the field and 120 for
    // the text view: 667 - 216 - 40 = 411 and 667 - 291 - 120 = 256.
    struct Case {
        bool multiple;
        float keyboard;
        Rect frame;
    } cases[] = {
        {false, 0, {0, 627, 375, 40}},
        {true, 0, {0, 547, 375, 120}},
        {false, 216, {0, 411, 375, 40}},
        {true, 291, {0, 256, 375, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.multiple) + " " + std::to_string(c.keyboard));
        platform::DeviceProfile profile = platform::DeviceProfile::defaults();
        profile.keyboardHeight = c.keyboard;
        // Set before the box is shown, since the keyboard height decides where its frame ends up.
        platform::DeviceProfile::setCurrent(profile);
        // Origin and size options change nothing.
        show(std::string("{defaultValue: '', maxLength: -1, originX: 30, originY: 40, width: 50, height: 60, "
                         "multiple: ") + (c.multiple ? "true" : "false") + "}");
        auto control = InputBox::currentControl();
        EXPECT_EQ(control->frame(), c.frame);
        EXPECT_EQ(platform::ui::TestDriver::screenFrame(*control), c.frame); // the GL view fills the screen
        EXPECT_TRUE(control->isFirstResponder());
        EXPECT_EQ(control->superview()->name(), "CCEAGLView");
        EXPECT_EQ(control->superview()->subviews().back(), control); // topmost
    }
}

TEST_F(InputBoxTest, BadOptionsLeaveTheBoxAlone) {
    ::testing::internal::CaptureStderr();
    // Leaves out defaultValue. The script itself must still evaluate, or show() would fail: the
    // mistake is reported on stderr only.
    show("{maxLength: 3, multiple: false}");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("defaultValue is invalid!"), std::string::npos) << err;
    EXPECT_FALSE(InputBox::isShown());
    EXPECT_FALSE(platform::ui::Keyboard::instance().firstResponder());
}

TEST_F(InputBoxTest, EventsReachOnlyAFunctionFoundOncePerCleanup) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // Shown once for the whole test; the box stays open through each engine restart below.
    show("{defaultValue: '', maxLength: -1, multiple: false, confirmHold: true}");
    for (const char* missing : {"delete jsb.onTextInput", "jsb.onTextInput = 42"}) {
        SCOPED_TRACE(missing);
        restartEngine(); // only a restart forgets a function found earlier
        eval(missing);
        size_t hooks = engine->beforeCleanupHookCount();
        // Many events, so that a lookup that added a cleanup hook each time it found no function
        // would show in the count checked next.
        for (int i = 0; i < 1000; ++i) driver->typeText("x");
        EXPECT_EQ(engine->beforeCleanupHookCount(), hooks);
        EXPECT_EQ(recorded(), "");
        EXPECT_EQ(InputBox::currentControl()->text().size(), 1000u); // the box went on
        // Empties the text so the next round again ends at 1000 characters and the later events
        // start from "input:a".
        InputBox::currentControl()->setText("");
    }

    // The first function found keeps the events until the next cleanup.
    eval("var first = []; jsb.onTextInput = function (n, t) { first.push(n + ':' + t); };");
    // The earlier failed lookups must not be remembered: this event has to find the function just
    // assigned. From here on it is kept.
    driver->typeText("a");
    size_t hooks = engine->beforeCleanupHookCount();
    eval("jsb.onTextInput = function (n, t) { events.push('second ' + n); };");
    driver->typeText("b");
    EXPECT_EQ(engine->beforeCleanupHookCount(), hooks); // no second lookup
    // Lets recorded() read the first function's list. Both events being in it shows that the
    // replacement function was not called.
    eval("events = first");
    EXPECT_EQ(recorded(), "input:a|input:ab");
    restartEngine();
    // The restart forgot the kept function, so the recorder's new one is found. The box still held
    // "ab", hence "input:abc".
    driver->typeText("c");
    EXPECT_EQ(recorded(), "input:abc");
}

TEST_F(InputBoxTest, ConfirmAndInputTypesAreRecordedOnTheField) {
    using platform::ui::KeyboardType;
    using platform::ui::ReturnKeyType;
    // The order of the rows matters, because an unknown type keeps the earlier setting: "bogus"
    // keeps Search from the row before it, and "what" keeps URL. A confirm type without an entry
    // in the strings file is its own title, so "next" stays "next" while "done" becomes "Finish".
    struct Case {
        const char* confirmType;
        const char* inputType;
        ReturnKeyType returnKey;
        KeyboardType keyboard;
        bool secure;
        const char* title;
    } cases[] = {
        {"done", "password", ReturnKeyType::Done, KeyboardType::Default, true, "Finish"},
        {"", "", ReturnKeyType::Done, KeyboardType::Default, false, ""},
        {"next", "email", ReturnKeyType::Next, KeyboardType::EmailAddress, false, "next"},
        {"search", "number", ReturnKeyType::Search, KeyboardType::DecimalPad, false, "search"},
        {"bogus", "url", ReturnKeyType::Search, KeyboardType::URL, false, "bogus"},
        {"send", "what", ReturnKeyType::Send, KeyboardType::URL, false, "S\xC3\xA9nd"},
        {"go", "text", ReturnKeyType::Go, KeyboardType::Default, false, "go"},
    };
    platform::DeviceProfile profile = platform::DeviceProfile::defaults();
    // There is no en-GB folder among the strings written here, so the titles also show the fall
    // back to en.lproj.
    profile.languages = {"en-GB"};
    platform::DeviceProfile::setCurrent(profile);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.confirmType) + "/" + c.inputType);
        show(std::string("{defaultValue: 'pw', maxLength: -1, multiple: false, confirmType: '") + c.confirmType +
             "', inputType: '" + c.inputType + "'}");
        auto field = InputBox::textField();
        EXPECT_EQ(field->returnKeyType(), c.returnKey);
        EXPECT_EQ(field->keyboardType(), c.keyboard);
        EXPECT_EQ(field->isSecureTextEntry(), c.secure);
        EXPECT_EQ(InputBox::confirmButton()->title(), c.title);
        EXPECT_EQ(field->rightView(), InputBox::confirmButton());
        InputBox::hide(); // closing keeps what was set
    }
}

} // namespace
