// The global script functions: platform queries, the jsb object and its
// utilities, performance.now, __isObjectValid, openURL, the input box
// options, restart and close, and the registration's cleanup hooks.

#include "ScriptLoadingSupport.h"

#include "engine/bindings/core/ApplicationServices.h"
#include "engine/bindings/core/ModuleLoader.h"
#include "engine/script-engine/Class.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using loadtest::ScriptBundleTest;

class GlobalFunctionsTest : public ScriptBundleTest {
protected:
    void TearDown() override {
        // The services are a singleton that outlives each test, and several tests install lambdas
        // capturing their own locals by reference. Those locals are gone once the test body
        // returns, so the defaults must be back before anything else can call the services.
        services().resetToDefaults();
        ScriptBundleTest::TearDown();
    }
    static engine::ApplicationServices& services() { return engine::ApplicationServices::getInstance(); }

    // Standard output while fn runs.
    template <typename Fn>
    static std::string captureStdout(Fn fn) {
        ::testing::internal::CaptureStdout();
        fn();
        return ::testing::internal::GetCapturedStdout();
    }
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // A null value removes the variable for the scope instead of setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = getenv(name)) {
            // The old value is copied because the pointer from getenv may stop being valid once
            // setenv or unsetenv runs. _had keeps a variable that was set but empty apart from one
            // that was not set, so the destructor restores the right state.
            _old = old;
            _had = true;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { _had ? setenv(_name, _old.c_str(), 1) : unsetenv(_name); }

private:
    // Just the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* _name;
    std::string _old;
    bool _had = false;
};

// LC_ALL wins over LANG: ja_JP.UTF-8 with fr_FR.UTF-8 gives "ja". A language without an entry,
// such as sv, and the C locale or no locale at all fall back to "en".
TEST_F(GlobalFunctionsTest, CurrentLanguageFollowsTheLocaleEnvironment) {
    struct Case {
        const char* lcAll;
        const char* lang;
        const char* code;
    } cases[] = {
        {nullptr, "nl_NL.UTF-8", "du"}, {nullptr, "nb_NO.UTF-8", "no"}, {nullptr, "zh_CN.UTF-8", "zh"},
        {nullptr, "pt_BR", "pt"},       {nullptr, "bg_BG", "bg"},       {nullptr, "sv_SE.UTF-8", "en"},
        {nullptr, "C", "en"},           {nullptr, nullptr, "en"},       {"ja_JP.UTF-8", "fr_FR.UTF-8", "ja"},
    };
    for (const Case& c : cases) {
        // Both variables are set or removed for each case, so neither the machine's own locale nor
        // the previous case decides the result.
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(evalText("__getCurrentLanguage()"), c.code) << (c.lang ? c.lang : "(no LANG)");
    }
    // 18 is the last number with a code; the values just outside the range, 19 and -1, must give
    // "unknown" and not read past the table.
    EXPECT_STREQ(jsb_language_code(18), "bg");
    EXPECT_STREQ(jsb_language_code(19), "unknown");
    EXPECT_STREQ(jsb_language_code(-1), "unknown");
    // Subtags after the language do not matter: "zh-Hans-CN" is matched as zh and "pt-BR" as pt.
    EXPECT_EQ(engine::languageTypeFromCode("zh-Hans-CN"), 1);
    EXPECT_EQ(engine::languageTypeFromCode("pt-BR"), 11);

    ScopedEnv lang("LANG", "nl_NL.UTF-8");
    {
        // LANGUAGE is a colon-separated list that goes before LANG. Its first entry is taken and
        // the underscore becomes a hyphen, so "de_AT:en" gives "de-AT". With LANGUAGE removed,
        // LANG answers, without its encoding suffix.
        ScopedEnv language("LANGUAGE", "de_AT:en");
        EXPECT_EQ(evalText("__getCurrentLanguageCode()"), "de-AT");
    }
    ScopedEnv language("LANGUAGE", nullptr);
    EXPECT_EQ(evalText("__getCurrentLanguageCode()"), "nl-NL");
}

TEST_F(GlobalFunctionsTest, PlatformQueriesAnswerFromTheServices) {
    EXPECT_EQ(evalText("String(__getPlatform())"), "4");
    EXPECT_EQ(evalText("__getOS()"), "iOS");
    EXPECT_EQ(evalText("__getOSVersion()"), engine::linuxSystemVersion());
    EXPECT_FALSE(engine::linuxSystemVersion().empty());
    // The service is looked up at each call, so replacing it changes the answer without restarting
    // the engine.
    services().getPlatform = [] { return 5; };
    EXPECT_EQ(evalText("String(__getPlatform())"), "5");
    EXPECT_EQ(evalText("String(__getVersion()) + String(__cleanScript())"), "undefinedundefined");
}

TEST_F(GlobalFunctionsTest, PerformanceNowCountsFromTheLastEngineStart) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double before = eval("performance.now()").asDouble();
    EXPECT_GE(before, 30.0);
    // The reading is in milliseconds, so a microsecond step makes t * 1000 a whole number: 30.125
    // gives 30125. The tolerance of 1e-3 allows for floating-point rounding.
    EXPECT_EQ(evalText("var t = performance.now(); String(Math.abs(t * 1000 - Math.round(t * 1000)) < 1e-3)"),
              "true")
        << "microsecond steps";
    // The first reading includes the 30 ms sleep. If the clock kept running across a restart, the
    // second reading would be larger than the first, not smaller.
    engine->cleanup();
    startEngine();
    EXPECT_LT(eval("performance.now()").asDouble(), before) << "starts again near 0";
}

TEST_F(GlobalFunctionsTest, IsObjectValidOnlyForObjectsWithANativePointer) {
    static int nativeThing = 0;
    se::Class* cls = se::Class::create("NativeThing", global, nullptr, nullptr);
    ASSERT_TRUE(cls->install());
    se::Object* wrapped = se::Object::createWithClass(cls);
    // The address only serves as a non-null native pointer; having one is what sets wrapped apart
    // from the plain {} in the list below.
    wrapped->setPrivateData(&nativeThing);
    global->setProperty("wrapped", se::Value(wrapped));

    EXPECT_EQ(evalText("[5, 's', null, undefined, {}, wrapped].map(function(v) { return __isObjectValid(v); }).join()"),
              "false,false,false,false,false,true");
    std::string result;
    // A missing argument is a failed call, not a false answer: the script gets undefined and two
    // lines are printed. The search text starts at "): " to leave out the source path and line
    // number before it.
    const std::string err = loadtest::captureStderr([&] { result = evalText("String(__isObjectValid())"); });
    EXPECT_EQ(result, "undefined");
    EXPECT_NE(err.find("): Invalid number of arguments: 0. Expecting: 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("[ERROR] Failed to invoke JSB_isObjectValid, location: "), std::string::npos) << err;
    // The object is untied from the static variable, which it does not own, before the test gives
    // up its reference.
    wrapped->clearPrivateData();
    wrapped->dropReference();
}

TEST_F(GlobalFunctionsTest, ExistingJsbObjectIsReusedAndGlObjectIsAContext) {
    engine->cleanup();
    // The hook has to be added between cleanup and startEngine, so that a script-made jsb is
    // already there when the global functions are registered. mine staying 1 next to the added
    // functions shows that the object was extended, not replaced.
    engine->addAfterInitHook([this] { engine->evalString("var jsb = {mine: 1};"); });
    startEngine();
    EXPECT_EQ(evalText("String(jsb.mine) + ' ' + typeof jsb.openURL + ' ' + typeof jsb.garbageCollect"),
              "1 function function");
    // The && expression gives the typeof string only if the instanceof test holds; otherwise the
    // text would be "false".
    EXPECT_EQ(evalText("String(__gl instanceof WebGLRenderingContext && typeof performance.now)"), "function");
    EXPECT_NE(jsb_get_jsb_object(), nullptr);
    EXPECT_NE(jsb_get_image_thread_pool(), nullptr);
    engine->cleanup();
    // After cleanup the accessors must give null, not pointers to objects of the engine that has
    // ended.
    EXPECT_EQ(jsb_get_jsb_object(), nullptr);
    EXPECT_EQ(jsb_get_gl_object(), nullptr);
    EXPECT_EQ(jsb_get_image_thread_pool(), nullptr);
    // The engine is started again so that TearDown finds it running, as it does after the other
    // tests.
    startEngine();
}

TEST_F(GlobalFunctionsTest, DumpSortsClassNamesIgnoringCase) {
    static int natives[3];
    // The names are chosen so that the sort rule shows: byte order would put Gamma before beta,
    // because capitals come first, while ignoring case gives Alpha, beta, Gamma. They are also
    // created in a different order from the expected one.
    const char* names[] = {"Gamma", "beta", "Alpha"};
    std::vector<se::Object*> objects;
    for (int i = 0; i < 3; ++i) {
        se::Class* cls = se::Class::create(names[i], global, nullptr, nullptr);
        ASSERT_TRUE(cls->install());
        se::Object* obj = se::Object::createWithClass(cls);
        obj->setPrivateData(&natives[i]);
        objects.push_back(obj);
    }
    const std::string out = captureStdout([&] { evalText("jsb.dumpNativePtrToSeObjectMap()"); });
    const size_t alpha = out.find("Alpha: ");
    const size_t beta = out.find("beta: ");
    const size_t gamma = out.find("Gamma: ");
    EXPECT_NE(out.find(">>> total: 3, Dump (native -> jsobj) map begin\n"), std::string::npos) << out;
    EXPECT_NE(out.find(">>> total: 3, nonRefMap: 0, Dump (native -> jsobj) map end\n"), std::string::npos) << out;
    // npos is the largest size_t, so a missing Alpha or beta breaks the chain of comparisons; only
    // gamma needs its own check.
    EXPECT_TRUE(alpha < beta && beta < gamma && gamma != std::string::npos) << out;
    for (se::Object* obj : objects) {
        obj->clearPrivateData();
        obj->dropReference();
    }
}

TEST_F(GlobalFunctionsTest, FrameRateRestartAndCloseGoToTheApplication) {
    std::vector<std::string> calls;
    services().setPreferredFramesPerSecond = [&](int fps) { calls.push_back("fps " + std::to_string(fps)); };
    services().restart = [&] { calls.push_back("restart"); };
    services().end = [&] { calls.push_back("end"); };
    std::string err = loadtest::captureStderr([&] {
        EXPECT_EQ(evalText("jsb.setPreferredFramesPerSecond(24); jsb.setPreferredFramesPerSecond(true);"
                           "jsb.setPreferredFramesPerSecond('30'); jsb.setPreferredFramesPerSecond();"
                           "String(__restartVM()) + String(close())"),
                  "undefinedundefined");
    });
    // Of the four frame rate calls two get through: 24 as it is and true as 1. The string '30' and
    // the call without an argument are refused before the service is reached, so they leave no
    // entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"fps 24", "fps 1", "restart", "end"}));
    EXPECT_NE(err.find("JSB_setPreferredFramesPerSecond\nfps is invalid![ERROR] Failed to invoke "
                       "JSB_setPreferredFramesPerSecond"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("wrong number of arguments: 0, was expecting 1"), std::string::npos) << err;
}

// defaultValue, maxLength and multiple are required, the other keys optional. An optional key that
// is present must still have the right type: confirmType: undefined is refused although leaving
// confirmType out is accepted. A string in place of the object fails at defaultValue, as its first
// missing key.
TEST_F(GlobalFunctionsTest, InputBoxOptionsAreCheckedKeyByKey) {
    std::vector<engine::ApplicationServices::InputBoxOptions> shown;
    services().showInputBox = [&](const engine::ApplicationServices::InputBoxOptions& o) { shown.push_back(o); };
    struct Case {
        const char* options;
        const char* error; // null: shown
    } cases[] = {
        {"{defaultValue: '', maxLength: 10}", "multiple is invalid!"},
        {"{defaultValue: '', maxLength: 10, multiple: false, confirmType: undefined}", "confirmType is invalid!"},
        {"{maxLength: 10, multiple: false}", "defaultValue is invalid!"},
        {"{defaultValue: 'a', maxLength: '10', multiple: false}", "maxLength is invalid!"},
        {"{defaultValue: 'a', maxLength: 1, multiple: true, confirmHold: 1}", "confirmHold is invalid!"},
        {"{defaultValue: 'a', maxLength: 1, multiple: true, height: null}", "height is invalid!"},
        {"'not an object'", "defaultValue is invalid!"},
        {"{defaultValue: '', maxLength: 10, multiple: false}", nullptr},
        {"{defaultValue: 'hi', maxLength: 5.9, multiple: true, confirmHold: true, confirmType: 'done',"
         " inputType: 'email', originX: 1.5, originY: -2.5, width: 100, height: 30}",
         nullptr},
    };
    for (const Case& c : cases) {
        const std::string err = loadtest::captureStderr([&] { eval(std::string("jsb.showInputBox(") + c.options + ")"); });
        if (c.error) {
            // The message and "[ERROR]" are joined because the failure text has no newline between
            // them.
            EXPECT_NE(err.find(std::string(c.error) + "[ERROR] Failed to invoke JSB_showInputBox"), std::string::npos)
                << c.options << "\n" << err;
        } else {
            EXPECT_EQ(err, "") << c.options;
        }
    }
    // Only the two accepted cases may have reached the service. This has to be an ASSERT, since
    // the checks below index into the vector.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].defaultValue, "");
    EXPECT_EQ(shown[0].maxLength, 10);
    // Optional keys that were left out arrive as false, an empty string or 0.
    EXPECT_FALSE(shown[0].multiple || shown[0].confirmHold);
    EXPECT_EQ(shown[0].confirmType + shown[0].inputType, "");
    EXPECT_EQ(shown[0].x + shown[0].y + shown[0].width + shown[0].height, 0);
    EXPECT_EQ(shown[1].defaultValue, "hi");
    // Fractions are cut toward zero, not rounded or floored: 5.9 becomes 5, 1.5 becomes 1 and -2.5
    // becomes -2, not -3.
    EXPECT_EQ(shown[1].maxLength, 5);
    EXPECT_TRUE(shown[1].multiple && shown[1].confirmHold);
    EXPECT_EQ(shown[1].confirmType, "done");
    EXPECT_EQ(shown[1].inputType, "email");
    EXPECT_EQ(shown[1].x, 1);
    EXPECT_EQ(shown[1].y, -2);
    EXPECT_EQ(shown[1].width, 100);
    EXPECT_EQ(shown[1].height, 30);
}

TEST_F(GlobalFunctionsTest, OpenURLPassesTheURLAsOneArgumentWithoutAShell) {
    // The opener joins its arguments with newlines, so the file equals the URL only if the URL
    // arrived whole, as a single argument.
    const std::string argvFile = scratch / "argv.txt";
    const std::string opener = scratch / "fake-opener";
    // Records its arguments, one per line, then marks that it has finished.
    filetest::writeFile(opener, "#!/usr/bin/python3\nimport sys\nopen(sys.argv[0] + '.out', 'w').write("
                                "'\\n'.join(sys.argv[1:]))\nimport os\nos.rename(sys.argv[0] + '.out', '" +
                                    argvFile + "')\n");
    ::chmod(opener.c_str(), 0755);
    services().urlOpener = opener;

    const std::string pwned = scratch / "PWNED";
    // The space, semicolons, $( ) and quotes would all mean something to a shell, which would then
    // split the text and create the marker file.
    const std::string url = "http://127.0.0.1/a b;touch " + pwned + ";$(touch " + pwned + ")'\"";
    // jsb_js_string_literal quotes the URL for the script source; pasted in directly, its own
    // quotes would end the literal early.
    eval("jsb.openURL(" + jsb_js_string_literal(url) + ", 'second is ignored')");
    // The opener runs as a separate process, so its file is awaited for up to 500 times 10 ms, or
    // 5 seconds.
    for (int i = 0; i < 500 && !filetest::exists(argvFile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(filetest::readFile(argvFile), url);
    EXPECT_FALSE(filetest::exists(pwned));

    // Only web addresses are opened.
    ::remove(argvFile.c_str());
    // The recorded file was removed just before, so if it is missing at the end, none of the
    // following calls started the opener.
    const std::string out = captureStdout([&] { eval("jsb.openURL('file:///etc/passwd')"); });
    EXPECT_NE(out.find("openURL refuses a URL that is not http or https"), std::string::npos) << out;
    // The scheme is also checked in spawnURLOpener itself, so a native caller that bypasses the
    // script function is refused as well.
    EXPECT_FALSE(engine::spawnURLOpener(opener, "javascript:alert(1)"));

    // Without an opener the URL is only logged.
    services().urlOpener.clear();
    const std::string logged = captureStdout([&] { eval("jsb.openURL('https://127.0.0.1/x')"); });
    EXPECT_NE(logged.find("openURL: https://127.0.0.1/x (no URL opener set)"), std::string::npos) << logged;
    // An opener started by mistake would need a moment to write its file; checking at once could
    // miss it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(filetest::exists(argvFile));
}

// The opener (the player's browser) gets the player's environment without
// the runtime's own settings: the SDKs' keys and key files, their service
// addresses, the engine's script and texture keys.
TEST_F(GlobalFunctionsTest, OpenURLStartsTheOpenerWithoutTheRuntimesSettings) {
    const std::string envFile = scratch / "env.txt";
    const std::string opener = scratch / "env-opener";
    // Records its environment, one entry per line, then marks that it has finished.
    filetest::writeFile(opener, "#!/usr/bin/python3\nimport os, sys\nopen(sys.argv[0] + '.out', 'w').write("
                                "'\\n'.join(k + '=' + v for k, v in sorted(os.environ.items())))\n"
                                "os.rename(sys.argv[0] + '.out', '" +
                                    envFile + "')\n");
    ::chmod(opener.c_str(), 0755);
    services().urlOpener = opener;
    const char* secrets[] = {"SDK_PRODUCT_KEY", "SDK_PRODUCT_CODE", "SDK_SECRET_KEY_FILE", "SDK_CHANNEL_ID",
                             "SDK_CHARGE_BASE", "GAMEBOX_WEB_SIGN_KEY", "GAMEBOX_CODEC_KEY_FILE",
                             "GAMEBOX_WEB_HOST", "DATASDK_TEST_TOKEN_CODE", "ENGINE_SCRIPT_KEY", "ENGINE_CCZ_KEY",
                             "GAME_RUNTIME_TEST_HOOKS"};
    // The pointers matter: a vector of plain ScopedEnv objects would copy them as it grows, and
    // destroying the old copies would restore the variables too early.
    std::vector<std::unique_ptr<ScopedEnv>> set;
    for (const char* name : secrets) set.push_back(std::make_unique<ScopedEnv>(name, "secret-value"));
    ScopedEnv kept("BROWSER_SETTING", "kept");
    eval("jsb.openURL('http://127.0.0.1/x')");
    for (int i = 0; i < 500 && !filetest::exists(envFile); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Newlines at both ends let the first and last entries match the same "\nNAME=" pattern as the
    // rest, which also keeps a name from matching the tail of a longer one.
    std::string entries = "\n" + filetest::readFile(envFile) + "\n";
    EXPECT_NE(entries.find("\nBROWSER_SETTING=kept\n"), std::string::npos) << entries;
    // PATH and BROWSER_SETTING must be present, so passing an empty environment would not pass.
    EXPECT_NE(entries.find("\nPATH="), std::string::npos) << entries;
    for (const char* name : secrets) EXPECT_EQ(entries.find("\n" + std::string(name) + "="), std::string::npos) << name;
    // Searching for the value also catches a setting handed on under another name.
    EXPECT_EQ(entries.find("secret-value"), std::string::npos);
}

TEST_F(GlobalFunctionsTest, RequireRunsAScriptFileAndGivesItsValue) {
    write("src/lib.js", "globalThis.loaded = (globalThis.loaded || 0) + 1; 'done'");
    // The file runs again at each require, with no cached result. The sum is evaluated from left
    // to right, so loaded reads 1 after the first call and 2 after the second: "done" + 1 + "done"
    // + 2.
    EXPECT_EQ(evalText("require('src/lib.js') + loaded + require('src/lib.js') + loaded"), "done1done2");
    std::string result;
    const std::string err = loadtest::captureStderr([&] { result = evalText("String(require('nope.js'))"); });
    EXPECT_EQ(result, "undefined");
    EXPECT_NE(err.find("[ERROR] Failed to invoke require, location: "), std::string::npos) << err;
}

// The chain is built one link at a time, and the call must return false while any link is missing
// or of the wrong type: the spine object, cc, a callable cc.Class.extend and the named class.
TEST_F(GlobalFunctionsTest, CopyClassExtendNeedsEveryLink) {
    EXPECT_FALSE(jsb_copy_cc_class_extend("spine", "SpineAnimation"));
    eval("var spine = {SpineAnimation: function() {}};");
    EXPECT_FALSE(jsb_copy_cc_class_extend("spine", "SpineAnimation")) << "no cc";
    eval("var cc = {Class: {extend: 5}};");
    EXPECT_FALSE(jsb_copy_cc_class_extend("spine", "SpineAnimation")) << "extend is not a function";
    eval("cc.Class.extend = function() { return 'extended'; };");
    EXPECT_FALSE(jsb_copy_cc_class_extend("spine", "Missing"));
    EXPECT_TRUE(jsb_copy_cc_class_extend("spine", "SpineAnimation"));
    // Calling extend through the class shows that the function from cc.Class was really attached
    // to it, not just that the call reported success.
    EXPECT_EQ(evalText("spine.SpineAnimation.extend()"), "extended");
}

} // namespace
