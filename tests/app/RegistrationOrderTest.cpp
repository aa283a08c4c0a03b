// The start of the script engine calls registerWindowSize and the 20 module
// callbacks in their order, stops at the first that fails, and does it all
// again at a restart.

#include "app/ModuleRegistration.h"
#include "app/RegistrationCallbacks.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> g_calls;
int g_failAt = -1; // index into the module list, -1: none fails

bool recordWindowSize(se::Object*) {
    g_calls.push_back("registerWindowSize");
    return true;
}

template <int N>
bool recorder(se::Object* global) {
    g_calls.push_back(app::registrationList()[N].name);
    return global != nullptr && N != g_failAt;
}

template <int... N>
void installRecorders(std::integer_sequence<int, N...>) {
    ((app::registrationList()[N].callback = recorder<N>), ...);
}

class RegistrationOrder : public ::testing::Test {
protected:
    void SetUp() override {
        saved = app::registrationList();
        installRecorders(std::make_integer_sequence<int, 20>());
        g_calls.clear();
        g_failAt = -1;
    }
    void TearDown() override {
        app::registrationList() = saved;
        se::ScriptEngine::getInstance()->cleanup();
        engine::ReleasePoolStack::getInstance()->currentPool()->clear();
    }
    // What the start sequence does: clean the running engine, then queue and start.
    bool start() {
        se::ScriptEngine* se = se::ScriptEngine::getInstance();
        se->cleanup();
        se->addRegistrationCallback(recordWindowSize);
        jsb_register_all_modules();
        return se->start();
    }
    std::array<app::RegistrationEntry, 20> saved;
};

const std::vector<std::string> kOrder = {
    "registerWindowSize",
    "jsb_register_global_variables",
    "JSB_register_opengl",
    "register_all_engine",
    "register_all_engine_manual",
    "register_font_loader",
    "register_all_editor_support_auto",
    "js_register_JavaScriptObjCBridge",
    "register_all_audioengine_auto",
    "register_all_spine_auto",
    "js_register_spine_TrackEntry",
    "register_all_dragonbones_auto",
    "register_all_dragonbones_manual",
    "register_all_network_auto",
    "register_all_network_manual",
    "register_xmlhttprequest",
    "register_websocket",
    "register_socketio",
    "register_all_extension_auto",
    "register_all_video_auto",
    "register_all_webview_auto",
};

} // namespace

TEST_F(RegistrationOrder, CallsEveryCallbackOnceInItsOrder) {
    EXPECT_TRUE(start());
    EXPECT_EQ(g_calls, kOrder);
}

TEST_F(RegistrationOrder, StopsAtTheFirstCallbackThatFails) {
    g_failAt = 4; // register_font_loader, the fifth module callback
    EXPECT_FALSE(start());
    EXPECT_EQ(g_calls, std::vector<std::string>(kOrder.begin(), kOrder.begin() + 6));
}

TEST_F(RegistrationOrder, ARestartMakesTheSameCallsAgainWithoutDuplicates) {
    ASSERT_TRUE(start());
    g_calls.clear();
    ASSERT_TRUE(start());
    EXPECT_EQ(g_calls, kOrder);
}

TEST(RegistrationPlaceholders, ModulesNotBuiltYetRegisterNothingAndSucceed) {
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    ASSERT_TRUE(se->init());
    // Callbacks 3 to 20: placeholders until their modules come, then the
    // modules themselves, which must succeed on a fresh engine as well.
    for (size_t i = 2; i < app::registrationList().size(); ++i) {
        EXPECT_TRUE(app::registrationList()[i].callback(se->getGlobalObject())) << app::registrationList()[i].name;
    }
    se->cleanup();
}
