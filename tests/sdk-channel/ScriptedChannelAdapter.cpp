/*
 * Plays a channel whose answers are set by the test. Calls that reach the adapter are logged as
 * text in adapterCalls(), and init, login, logout and purchase report back by posting a
 * notification before they return. The script and the log are shared statics, not members, so a
 * test can set answers before an adapter exists and read the log afterwards. Nothing here resets
 * them, so their contents carry over until a test does.
 */
#include "ScriptedChannelAdapter.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"

namespace channeltest {

AdapterScript& adapterScript() {
    static AdapterScript script;
    return script;
}

std::vector<std::string>& adapterCalls() {
    static std::vector<std::string> calls;
    return calls;
}

namespace {

void post(const char* name, platform::UserInfo info) {
    platform::NotificationCenter::defaultCenter().postNotification(name, std::move(info));
}

class ScriptedChannelAdapter : public sdk::AggregatorChannelAdapter {
public:
    void initWithDictionary(const sdk::ChannelConfiguration& configuration, const sdk::LaunchOptions&) override {
        auto it = configuration.find("com.torvell.channel");
        // A configuration without the key is logged as a bare "init:".
        adapterCalls().push_back("init:" + (it == configuration.end() ? std::string() : it->second));
        AdapterScript& s = adapterScript();
        std::string error = s.initError;
        // Takes precedence over initError: with failingInits 2 and initError "0", three calls
        // answer "1", "1", "0". The count drops even when answerInit is false and nothing is
        // posted.
        if (s.failingInits > 0) {
            --s.failingInits;
            error = "1";
        }
        if (s.answerInit) post(sdk::kChannelInitDidFinishedNotification, {{"error", error}, {"msg", "channel init success"}});
    }
    int64_t login() override {
        adapterCalls().push_back("login");
        const AdapterScript& s = adapterScript();
        // Copied before the post, so a handler that asks for userId() already sees the new values.
        // They are set even when the script reports a login error.
        _uid = s.uid;
        _nick = s.nick;
        _session = s.session;
        platform::UserInfo info{{"msg", "login success"}, {"userId", s.uid}, {"sessionId", s.session}};
        if (!s.loginError.empty()) info["error"] = s.loginError;
        post(sdk::kChannelLoginNotification, info);
        return 0;
    }
    int64_t logout() override {
        adapterCalls().push_back("logout");
        _uid = _nick = _session = "";
        post(sdk::kChannelLogoutNotification, {{"error", "0"}, {"msg", "logout"}});
        return 0;
    }
    std::string userId() const override { return _uid; }
    std::string userNick() const override { return _nick; }
    std::string sessionId() const override { return _session; }
    int64_t buyOrderId(const std::string& orderId, const sdk::AggregatorChannelProductInfo& product,
                       const sdk::AggregatorChannelRoleInfo& role) override {
        // With order A1, product order o7, extras x and role r9 this logs "buy:A1:o7:x:r9".
        adapterCalls().push_back("buy:" + orderId + ":" + product.productOrderID + ":" + product.extrasParams + ":" +
                                 role.gameRoleID);
        const AdapterScript& s = adapterScript();
        // A rechargeAnswers of 2 posts the same result twice, and 0 posts none; buyResult is
        // returned either way.
        for (int i = 0; s.answerRecharge && i < s.rechargeAnswers; ++i)
            post(sdk::kChannelRechargeResultNotification,
                 {{"error", s.rechargeError}, {"msg", "recharge message"}, {"orderId", orderId},
                  {"cpOrderId", product.productOrderID}, {"sdkOrderId", ""}});
        return s.buyResult;
    }
    void updateRoleInfoWith(const sdk::AggregatorChannelRoleInfo& role, bool isCreate) override {
        adapterCalls().push_back("role:" + role.gameRoleID + ":" + role.fightPower + (isCreate ? ":create" : ""));
    }
    int64_t openURL(const std::string& url) override {
        adapterCalls().push_back("openURL:" + url);
        return 0;
    }
    int64_t supportedInterfaceOrientationsForWindow() override { return 0; }

private:
    std::string _uid, _nick, _session;
};

// The unnamed namespace hides the class from other source files, so they reach it through this
// registration.
PLATFORM_REGISTER_CLASS(ScriptedChannelAdapter, sdk::AggregatorChannelAdapter);

} // namespace
} // namespace channeltest
