/*
 * Builds each account request as a dictionary of short keys, posts it through one of the transport
 * singletons and turns the reply into a success or a failure callback. The calls bound to a player
 * pass sendable first, then wrap with inSession the callbacks they will use later, and only then
 * read the account. The registrations and the SMS request share registerReply and linkFailure. A
 * login's reply updates the saved accounts in the user defaults before the caller hears of it,
 * while the logout reads its fields, signs out here and then sends.
 */
#include "sdk/gamebox/net/OVLoginAPI.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/gamebox/net/ApiCommon.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/net/PlatformCodes.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/REZMessage.h"

namespace sdk::gamebox {

using platform::Value;
using Message = OVLoginAPI::Message;

namespace {

using namespace api_common;

// The header's table gives two near-identical texts: this one is written with 链接, kCannotConnect
// with 连接. They belong to different calls, so neither can stand in for the other without changing
// what the player sees.
constexpr const char* kCannotLink = "无法链接服务器";

// Success is the text "1": the number 1 is not.
bool isTextOne(const Value& reply, const char* key) { return codes::isText(reply.get(key), "1"); }

// A message the platform gave (a text only, shown as it stands), and a code
// as the reply carries it (a number by its text).
Message messageOf(const Value& reply, const char* key) { return codes::shownText(reply.get(key)); }
// The number 1 in the flag fails isTextOne yet arrives here as the text "1", so a failure's code
// can look like the success value. A caller must go by which callback ran, not by the code.
Message codeOf(const Value& reply, const char* key) { return codes::textOf(reply.get(key)); }

// The device and game fields both registrations send.
void setRegistrationFields(Value& p) {
    // LonginWithUsername sends these same values under the same keys, except the version in "h"; a
    // key changed here has to be checked there too.
    setObjectForField(p, Value(share().phoneType()), "c");
    setObjectForField(p, share().gameID(), "d");
    setObjectForField(p, advertisingIdentifier(), "e");
    setObjectForField(p, share().chanelid(), "f");
    setObjectForField(p, share().appID(), "x");
    setObjectForField(p, Value(share().version()), "h");
}

// The shared tail of the two registrations and the SMS request: "z" "1"
// succeeds, anything else (a reply that does not decode included) fails
// with "d".
NetSuccess registerReply(std::function<void(const Value& reply)> succeed, OVLoginAPI::Failed failed) {
    // The closure owns copies of both callbacks, since the reply may come after the registering
    // call has returned.
    return [succeed = std::move(succeed), failed](const std::optional<Value>& object) {
        auto reply = dictionaryOrNothing(object);
        if (reply && isTextOne(*reply, "z")) {
            if (succeed) succeed(*reply);
        } else if (failed) {
            // nullopt has two causes the caller cannot tell apart: no readable dictionary came, or
            // "d" was not a text.
            failed(reply ? messageOf(*reply, "d") : std::nullopt);
        }
    };
}

// The transport's own error text is dropped for the fixed one. SetRoleInfoWithInfosuccess also
// calls the returned closure directly, with nullopt, for a reply it cannot read.
NetFailure linkFailure(OVLoginAPI::Failed failed) {
    return [failed = std::move(failed)](const std::optional<std::string>&) {
        if (failed) failed(std::string(kCannotLink));
    };
}

} // namespace

// Needs no session, since it is the step before one. The saved accounts are written before success
// runs, so a callback that calls savedAccounts() finds this login as the last entry.
void OVLoginAPI::LonginWithUsername(const Text& name, const Text& password, LoginSuccess success,
                                    FailedWithCode failed) const {
    Value p = Value::dictionary();
    setObjectForField(p, name, "z");
    setObjectForField(p, password, "b");
    setObjectForField(p, Value(share().phoneType()), "c");
    setObjectForField(p, share().gameID(), "d");
    setObjectForField(p, advertisingIdentifier(), "e");
    setObjectForField(p, share().chanelid(), "f");
    setObjectForField(p, share().appID(), "x");
    // One closure serves both the transport failure and the unreadable reply, so the two cannot
    // drift apart. The callback runs before the message shows, and the message shows even when no
    // callback was given.
    auto cannotConnect = [failed] {
        if (failed) failed(std::string(kCannotConnect), std::string(kTransportCode));
        REZMessage::showMessage(std::string(kCannotConnect));
    };
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kLogin, p,
        [success, failed, cannotConnect](const std::optional<Value>& object) {
            auto reply = dictionaryOrNothing(object);
            // A reply that does not decode would leave the form waiting for
            // good: it fails as a lost connection does.
            if (!reply) return cannotConnect();
            if (isTextOne(*reply, "z")) {
                LoginResult result = LoginResult::responseWithDic(*reply);
                // A fresh service does the write because the closure does not capture this: the
                // object the caller made may be gone when the reply comes. It needs no session, as
                // the write uses only the result and the user defaults.
                OVLoginAPI().userLoginInfoWriteToLocal(result);
                if (success) success(result);
            } else if (failed) {
                // The platform's message sits under "x" here, under "d" for the registrations and
                // under "b" for the real-name check.
                failed(messageOf(*reply, "x"), codeOf(*reply, "z"));
            }
        },
        [cannotConnect](const std::optional<std::string>&) { cannotConnect(); });
}

// Success only hands over the parsed result: unlike the login, this call does not write the saved
// accounts.
void OVLoginAPI::registerNewWithUsername(const Text& name, const Text& password, RegisterSuccess success,
                                         Failed failed) const {
    Value p = Value::dictionary();
    setObjectForField(p, name, "z");
    setObjectForField(p, password, "b");
    setRegistrationFields(p);
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kRegister, p,
        registerReply(
            [success](const Value& reply) {
                if (success) success(RegisterResult::responseWithDic(reply));
            },
            failed),
        linkFailure(failed));
}

// Keys have a meaning per path only: "z" is the app id here, but the phone number in
// registerNewWithPhoneNumber and the name in registerNewWithUsername.
void OVLoginAPI::getAuthCodeWithPhoneNumber(const Text& phone, RegisterSuccess success, Failed failed) const {
    Value p = Value::dictionary();
    setObjectForField(p, share().appID(), "z");
    setObjectForField(p, phone, "b");
    setObjectForField(p, Value(int64_t(4)), "c"); // a number on the wire, not the text "4"
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kSmsCode, p,
        registerReply(
            [success](const Value& reply) {
                // The result is filled by hand instead of through responseWithDic, so the fields
                // other than mesage keep their defaults.
                RegisterResult result;
                result.mesage = replyValue(reply, "d");
                if (success) success(result);
            },
            failed),
        linkFailure(failed));
}

// The code is sent as given. Nothing here checks that getAuthCodeWithPhoneNumber ran before or
// that a code is present; an absent one goes out as empty text and the platform's answer decides.
void OVLoginAPI::registerNewWithPhoneNumber(const Text& phone, const Text& authCode, const Text& password,
                                            RegisterSuccess success, Failed failed) const {
    Value p = Value::dictionary();
    setObjectForField(p, phone, "z");
    setObjectForField(p, authCode, "i");
    setObjectForField(p, password, "b");
    setRegistrationFields(p);
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kPhoneRegister, p,
        registerReply(
            [success](const Value& reply) {
                if (success) success(RegisterResult::responseWithDic(reply));
            },
            failed),
        linkFailure(failed));
}

void OVLoginAPI::postRealNameToServerWithRealName(const Text& realName, const Text& userNumber,
                                                  RealNameSuccess success, Failed failed) const {
    // This must come before the wrapping below: sendable reports a closed session through the
    // caller's own failed, while a wrapped one would only log for an ended session and leave the
    // caller without an answer.
    if (!sendable(session_, api::kIdCheck, failed)) return;
    success = inSession(session_, api::kIdCheck, "verified", std::move(success));
    failed = inSession(session_, api::kIdCheck, "refused", std::move(failed));
    Value p = Value::dictionary();
    setObjectForField(p, realName, "r");
    // The name is taken from the open account, not from an argument, and is read after sendable
    // has confirmed the session.
    setObjectForField(p, account().userName, "i");
    setObjectForField(p, userNumber, "id");
    // Has to follow the wrapping, because it copies failed as it stands at this point.
    auto cannotConnect = [failed] {
        if (failed) failed(std::string(kCannotConnect));
        REZMessage::showMessage(std::string(kCannotConnect));
    };
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kIdCheck, p,
        [success, failed, cannotConnect](const std::optional<Value>& object) {
            auto reply = dictionaryOrNothing(object);
            if (!reply) return cannotConnect(); // as a lost connection: the form is not left waiting
            if (isTextOne(*reply, "z")) {
                if (success) success(rzResult::responseWithDic(*reply));
            } else if (failed) {
                failed(messageOf(*reply, "b"));
            }
        },
        [cannotConnect](const std::optional<std::string>&) { cannotConnect(); });
}

void OVLoginAPI::GetNoticeWithSuccess(NoticeSuccess success, FailedWithCode failed) const {
    if (!sendable(session_, api::kNotice, failed)) return;
    success = inSession(session_, api::kNotice, "a notice", std::move(success));
    failed = inSession(session_, api::kNotice, "no notice", std::move(failed));
    Value p = Value::dictionary();
    setObjectForField(p, account().userName, "z");
    setObjectForField(p, share().chanelid(), "b");
    setObjectForField(p, share().gameID(), "c");
    REZSdpNetTool::sharedTool().PostWithURLString(
        api::kNotice, p,
        [success, failed](const Value& object) {
            // This transport delivers a plain Value instead of an optional, so the type is tested
            // here; a JSON array, for example, takes the failure branch.
            if (object.type() == Value::Type::Dictionary && isTextOne(object, "code")) {
                if (success) success(GetNotice::responseWithDic(object));
            } else if (failed) {
                // The message is fixed whatever the platform wrote; only the code tells one
                // refusal from another.
                failed(std::string("获取失败"), codeOf(object, "code"));
            }
        },
        [failed](const std::string&) {
            if (failed) failed(std::string(kCannotLink), std::string(kTransportCode));
        });
}

void OVLoginAPI::LonginOutSendToService() const {
    if (!AccountSession::current()) {
        // Nobody is logged in: no request names nobody. The store still
        // forgets what an earlier start kept.
        engine::log("gamebox: nobody is logged in; no logout request");
        AccountSession::signOut();
        return;
    }
    // The fields are collected before signOut, which clears the stored name and sub-account; read
    // afterwards, "z" would no longer name the account that is leaving.
    Value p = Value::dictionary();
    setObjectForField(p, account().userName, "z");
    setObjectForField(p, Value(share().phoneType()), "b");
    setObjectForField(p, share().gameID(), "c");
    setObjectForField(p, share().chanelid(), "e");
    setObjectForField(p, share().appID(), "f");
    setObjectForField(p, Value(share().version()), "h");
    setObjectForField(p, advertisingIdentifier(), "d");
    // The account is gone here at once, whatever the platform answers and
    // whenever: a reply that came after the next login would empty it.
    AccountSession::signOut();
    // Taken after signOut as the mark to compare with later. If it is 7 and the player logs in
    // again before the reply, latest() is no longer 7, and the logout message does not appear over
    // the new login.
    const AccountSession::Id last = AccountSession::latest();
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kLogout, p,
        [last](const std::optional<Value>&) {
            if (AccountSession::latest() != last) {
                engine::log("gamebox: a logout's reply after the next login changes nothing");
                return;
            }
            // The reply itself is not looked at, so even a refusal by the platform shows this
            // text: the player is already signed out here.
            REZMessage::showMessage(std::string("退出成功"));
        },
        [](const std::optional<std::string>&) {});
}

void OVLoginAPI::SetRoleInfoWithInfosuccess(RoleSuccess success, Failed failed) const {
    if (!sendable(session_, api::kSetRole, failed)) return;
    success = inSession(session_, api::kSetRole, "accepted", std::move(success));
    failed = inSession(session_, api::kSetRole, "refused", std::move(failed));
    // The role is read at the moment of the call, so whoever stores it must do so before calling.
    Value role = platform::UserDefaults::standard().objectForKey(defaults_keys::kRoleInfo);
    // Turns a stored JSON null into an absent value. setObjectForField keeps a present null as it
    // is, so without this step the platform would get null where it otherwise gets the empty text.
    auto entry = [&role](const char* key) -> Text {
        Text value = replyValue(role, key);
        if (value && value->isNull()) return std::nullopt;
        return value;
    };
    Value p = Value::dictionary();
    setObjectForField(p, account().userName, "z");
    setObjectForField(p, share().gameID(), "b");
    setObjectForField(p, entry("roleId"), "c");
    setObjectForField(p, entry("roleName"), "d");
    setObjectForField(p, entry("roleLevel"), "e");
    setObjectForField(p, entry("zoneId"), "f");
    setObjectForField(p, entry("zoneName"), "x");
    setObjectForField(p, entry("ext"), "h");
    setObjectForField(p, share().appID(), "i");
    setObjectForField(p, account().subUserName, "xh");
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kSetRole, p,
        [success, failed](const std::optional<Value>& object) {
            auto reply = dictionaryOrNothing(object);
            // As a lost connection: the game hears of the upload either way.
            if (!reply) return linkFailure(failed)(std::nullopt);
            // This one reply counts by the integer value: "1" and 1 alike.
            if (codes::asInteger(reply->get("code")) == 1) {
                if (success) success();
            } else if (failed) {
                failed(std::string("信息错误"));
            }
        },
        linkFailure(failed));
}

void OVLoginAPI::getSubNameListWithUserName(const Text& userName, SubNameSuccess success, Failed failed) const {
    if (!sendable(session_, api::kSubAccounts, failed)) return;
    // Only success is wrapped, because failed is not used past sendable. A refusal, an unreadable
    // reply or a lost connection ends without a callback, so a caller must not block its screen on
    // one.
    success = inSession(session_, api::kSubAccounts, "a list", std::move(success));
    Value p = Value::dictionary();
    setObjectForField(p, userName, "z");
    setObjectForField(p, share().gameID(), "c");
    setObjectForField(p, share().chanelid(), "e");
    setObjectForField(p, share().appID(), "f");
    // POST takes the whole address, hence apiBase() in front; PostCouponURL is given the path
    // alone.
    REZNetTool::sharedInstance().POST(
        apiBase() + api::kSubAccounts, p,
        [success](const std::optional<Value>& object) {
            auto reply = dictionaryOrNothing(object);
            if (!reply || !isTextOne(*reply, "code")) return;
            if (success) success(REZSubNameModel::listOf(reply->get("data")));
        },
        [](const std::optional<std::string>&) {});
}

void OVLoginAPI::doUploadUserOlineTime() const {
    // Neither reply closure does anything, so there is no callback to wrap with inSession.
    if (!sendable(session_, api::kSetTime)) return;
    Value p = Value::dictionary();
    setObjectForOPField(p, account().userName, "n");
    setObjectForOPField(p, share().gameID(), "g");
    NetWorkManager::sharedInstance().PostCouponURL(api::kSetTime, p, [](const std::optional<Value>&) {},
                                                   [](const std::optional<std::string>&) {});
}

// With [["a","1"],["b","2"]] saved, a login as "a" with password "3" leaves [["b","2"],["a","3"]]:
// the old entry goes, the new one moves to the end, and the rest keep their order.
void OVLoginAPI::userLoginInfoWriteToLocal(const LoginResult& result) const {
    auto& defaults = platform::UserDefaults::standard();
    Value accounts = savedAccounts();
    // The entry holds what the reply had: [name, password], [name] or [].
    Value entry = Value::array();
    // An absent name and a JSON null count alike as no name. A password without a name is then
    // dropped too, so index 0 of an entry is never a password.
    bool named = result.userName && !result.userName->isNull();
    if (named) {
        entry.append(*result.userName);
        if (result.urserPwd && !result.urserPwd->isNull()) entry.append(*result.urserPwd);
    }
    Value kept = Value::array();
    bool removed = false;
    for (size_t i = 0; i < accounts.size(); ++i) {
        const Value& saved = accounts.at(i);
        // The size test guards at(0) against the empty entries that a result without a name leaves
        // in the list. Such a result matches nothing itself, so it removes no entry.
        if (!removed && named && saved.size() > 0 && platform::isEqualValue(saved.at(0), *result.userName)) {
            removed = true; // only the first match goes
            continue;
        }
        kept.append(saved);
    }
    kept.append(entry);
    // The whole list is replaced under its key, so a change made between savedAccounts() and this
    // line would be lost; the main-thread rule keeps that from happening.
    defaults.setObject(kept, defaults_keys::kAccounts);
}

Value OVLoginAPI::savedAccounts() {
    Value stored = platform::UserDefaults::standard().objectForKey(defaults_keys::kAccounts);
    // Anything but an array (a damaged store) counts as no saved accounts.
    return stored.type() == Value::Type::Array ? stored : Value::array();
}

} // namespace sdk::gamebox
