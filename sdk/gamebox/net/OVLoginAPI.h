#pragma once
// The game-box account API: a service whose calls build their request from
// their arguments, ShareVale and the account session, send it through a transport
// (Transports.h), read the reply and answer through a success and a failure
// callback, both on the main thread. Any object may make one and call it;
// what persists is "OV_accounts" (the saved accounts, in the user defaults'
// sealed secret file) and the ShareVale values the callers and the logout
// write.
//
// Success is the reply's "z" (or "code") equal to the text "1": the number 1
// is a failure, except for the role upload, whose "code" counts as integer
// (PlatformCodes.h). A failure's message is the reply's value when it is a
// text (anything else gives nullopt: a number's digits are never shown),
// its code the flag's text as it came; or the fixed transport-failure texts:
//
// | call                          | transport, path                   | reply that does not decode | transport failure                       |
// |-------------------------------|-----------------------------------|----------------------------|-----------------------------------------|
// | LonginWithUsername            | NetWorkManager "login/dologin"    | as a transport failure     | ("无法连接服务器", "501") + toast        |
// | registerNewWithUsername       | NetWorkManager "login/register"   | failed(nullopt)            | ("无法链接服务器")                        |
// | getAuthCodeWithPhoneNumber    | NetWorkManager "login/yzm"        | failed(nullopt)            | ("无法链接服务器")                        |
// | registerNewWithPhoneNumber    | NetWorkManager "login/phoneRegister" | failed(nullopt)         | ("无法链接服务器")                        |
// | postRealNameToServerWithRealName | NetWorkManager "login/idcheck" | as a transport failure     | ("无法连接服务器") + toast                |
// | GetNoticeWithSuccess          | REZSdpNetTool "Sdkmsg/indexios"   | (JSON or failure)          | ("无法链接服务器", "501")                 |
// | LonginOutSendToService        | NetWorkManager "login/logout"     | as any reply               | nothing                                 |
// | SetRoleInfoWithInfosuccess    | NetWorkManager "User/setRole"     | as a transport failure     | ("无法链接服务器")                        |
// | getSubNameListWithUserName    | REZNetTool "login/iosxiaohao"     | nothing                    | nothing (failed only when not sent)      |
// | doUploadUserOlineTime         | NetWorkManager "login/setTime"    | nothing                    | nothing                                 |
//
// The calls that name the player's account (the real-name check, the
// notice, the role upload, the sub-account list, the online-time report)
// belong to the account session the service was made with: they name that
// session's account (AccountSession::account), are not sent once it has
// ended, and their answers after its end only log (no callback). The
// login, registration, SMS code and logout need none. A call that is not
// sent for lack of its open session (a default-made service has none)
// calls its failure callback once, on the next turn of the main loop, with
// "请先登录" (and the code "1" where the failure takes one); the
// online-time report has none to call. The logout sends nothing when no
// session is open: no request names the empty account.
//
// Text arguments are ShareVale-style values: an absent one goes out as the
// empty text, as every ShareVale value does, except in the online-time
// report, which leaves absent values out. Nothing here logs a parameter or
// a reply: passwords, identity data and signs never reach a log.
//
// Threads: main thread (callbacks on the main thread too).

#include "platform/foundation/Value.h"
#include "sdk/gamebox/net/REZSubNameModel.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/net/ReplyModels.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVLoginAPI {
public:
    using Message = std::optional<std::string>;
    using LoginSuccess = std::function<void(const LoginResult& result)>;
    using RegisterSuccess = std::function<void(const RegisterResult& result)>;
    using RealNameSuccess = std::function<void(const rzResult& result)>;
    using NoticeSuccess = std::function<void(const GetNotice& notice)>;
    using RoleSuccess = std::function<void()>;
    using SubNameSuccess = std::function<void(const std::vector<REZSubNameModel>& models)>;
    using Failed = std::function<void(const Message& message)>;
    using FailedWithCode = std::function<void(const Message& message, const Message& code)>;

    // Without a session: the calls that name no player's account.
    OVLoginAPI() = default;
    // The calls of account session `session`.
    explicit OVLoginAPI(AccountSession::Id session) : session_(session) {}

    // "login/dologin": on "z" "1" the saved accounts are updated
    // (userLoginInfoWriteToLocal) before success; else failed("x", "z").
    void LonginWithUsername(const Text& name, const Text& password, LoginSuccess success,
                            FailedWithCode failed) const;
    // "login/register": success(RegisterResult) or failed("d").
    void registerNewWithUsername(const Text& name, const Text& password, RegisterSuccess success,
                                 Failed failed) const;
    // "login/yzm" ("c" is the number 4): success with a RegisterResult whose
    // only field is mesage ("d"), or failed("d").
    void getAuthCodeWithPhoneNumber(const Text& phone, RegisterSuccess success, Failed failed) const;
    // "login/phoneRegister": as registerNewWithUsername.
    void registerNewWithPhoneNumber(const Text& phone, const Text& authCode, const Text& password,
                                    RegisterSuccess success, Failed failed) const;
    // "login/idcheck" with the session's account: success(rzResult) or failed("b").
    void postRealNameToServerWithRealName(const Text& realName, const Text& userNumber, RealNameSuccess success,
                                          Failed failed) const;
    // "Sdkmsg/indexios": "code" "1" → success(GetNotice); else
    // failed("获取失败", "code").
    void GetNoticeWithSuccess(NoticeSuccess success, FailedWithCode failed) const;
    // "login/logout" for the open session's account (nothing is sent with
    // none open; the store is cleared all the same), which is
    // signed out at once (AccountSession::signOut: the session ends; the
    // stored name "", password, session id, sub-account and real-name state
    // removed). Whatever comes back shows "退出成功", unless a session began
    // since (then one log line); a transport failure does nothing.
    void LonginOutSendToService() const;
    // "User/setRole" from the stored "roleInfo" ("" for each missing entry):
    // integer value of "code" 1 → success(); else failed("信息错误").
    void SetRoleInfoWithInfosuccess(RoleSuccess success, Failed failed) const;
    // "login/iosxiaohao": "code" "1" → success with one model per dictionary
    // of "data", in order (none when "data" is no array); nothing otherwise.
    void getSubNameListWithUserName(const Text& userName, SubNameSuccess success, Failed failed) const;
    // "login/setTime" with "n" the account and "g" gameID, absent ones left out.
    void doUploadUserOlineTime() const;

    // The saved-accounts update after a successful login: the first entry
    // with the result's name is removed and [name, password] appended
    // ([name] without a password, [] without a name).
    void userLoginInfoWriteToLocal(const LoginResult& result) const;
    // "OV_accounts" as stored: an array of [name, password] arrays, the most
    // recent last (an empty array when nothing is stored).
    static platform::Value savedAccounts();

private:
    AccountSession::Id session_ = 0;
};

} // namespace sdk::gamebox
