#pragma once
// The game-box payment API: a service made for one account session. Each
// call builds one parameter set from its arguments, ShareVale and the
// session's account, sends it through one of
// the transports (Transports.h), reads the reply and calls exactly one of
// its two callbacks on the main thread (GetPayWayssuccess may call none).
//
// | call                    | transport, path                     | success when            | never sent                 |
// |-------------------------|-------------------------------------|-------------------------|----------------------------|
// | doH5PayWithMoney        | NetWorkManager "H5pay/pay"          | "z" as integer 1        | ("服务器错误")              |
// | doAlipayAppPayWithMoney | REZSdpNetTool `url` (form POST)     | "z" as integer 1        | ("服务器错误")              |
// | doWxPayWithMoney        | NetWorkManager `url`                | "code" as integer 1     | ("服务器错误")              |
// | doPtbPayWithMoney       | NetWorkManager "Ttbpaynew/ttbnew"   | "z" as integer 1        | ("服务器错误", "501")       |
// | doDjqPayWithMoney       | NetWorkManager "Ttbpaynew/djqpay"   | "z" as integer 1        | ("服务器错误", "501")       |
// | GetMyPtbMoneyWithsuccess| NetWorkManager "Ttbpay/getTTB"      | "z" equals "1"          | ("无法连接服务器")          |
// | GetMyDiscountMoney...   | NetWorkManager "Ttbpay/getDJQ"      | "z" equals "1"          | ("无法连接服务器")          |
// | GetServiceQQAndPhone... | NetWorkManager "Service/getkefu"    | "code" equals "1"       | ("无法连接服务器")          |
// | payRecordsWithStatus    | NetWorkManager "pay/payRecords"     | "code" equals "1"       | ("无法连接服务器")          |
// | getGameDetailInfo...    | NetWorkManager API base + "d"       | "code" equals "1"       | ("无法连接服务器")          |
// | GetPayWayssuccess       | NetWorkManager "pay/getPayWayios"   | "code" equals "1"       | ("无法连接服务器")          |
//
// Flags are read as the platform's client reads them (PlatformCodes.h): "as
// integer" the leading digits of the flag's text (" 1", "01", "1.0", 1.0
// are 1), "equals" the flag's text (a number by its text). A payment is a
// refusal only in the platform's refusal forms: a flag that reads cleanly
// (a JSON integer, or a text of digits) and is neither 1 nor, for an order,
// 11. The web, Alipay and WeChat orders hand 11 (nothing left to pay) to
// their own callback, never as a message. Any other reply to a payment (a
// flag the client cannot read: absent, null, true, "", markup, a list, a
// huge number; a reply that does not decode; a request the platform may
// have taken with no answer, an HTTP error or none) is of unknown outcome:
// `unknown`, never a refusal, since the platform may have charged. Only a
// request it never received (a refused address, no connection) fails with
// the fixed text, as a refusal. A refusal passes the platform's message
// when it is a text ("b"; "msg" for WeChat; "c", with "z" as it came, for
// coins and vouchers). The queries fail with the reply's message (a text),
// or their fixed text on any transport failure.
//
// The payments and the queries that name the player (balances, records)
// belong to the account session the service was made with: they name its
// account and sub-account (AccountSession::account), are not sent once it
// has ended, nor by a default-made service (one log line; the failure
// callback hears "请先登录", with the code "1" where it takes one, on the
// next turn of the main loop), and an answer after its end only logs. The
// others need none.
//
// Parameters: in the payments an absent value leaves its key out; in the
// queries it goes out as "". Callbacks may be empty: an empty one is
// skipped with a log line. Nothing here logs a parameter; the coin payment
// logs its decoded reply ("平台币 = ...").
//
// Threads: main thread (callbacks on the main thread too).

#include "platform/foundation/Value.h"
#include "sdk/gamebox/net/ReplyModels.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <functional>
#include <optional>
#include <string>

namespace sdk::gamebox {

class OVPayAPI {
public:
    using Message = std::optional<std::string>;
    using Failed = std::function<void(const Message& message)>;
    // The code 11 of an order: nothing is left to pay.
    using NothingToPay = std::function<void()>;
    // A payment the platform may have taken, whose answer does not say.
    using Unknown = std::function<void()>;
    using FailedWithCode = std::function<void(const Message& message, const Message& code)>;
    using NotifySuccess = std::function<void(const NotifyServer& result)>;
    using AlipaySuccess = std::function<void(const AlipayInfo& result)>;
    using PtbSuccess = std::function<void(const PtbPay& result)>;
    using DjqSuccess = std::function<void(const DiscountPayWay& result)>;
    using PtbBalanceSuccess = std::function<void(const GetMyPtbResult& result)>;
    using DiscountBalanceSuccess = std::function<void(const GetMyDiscountResult& result)>;
    using ServiceSuccess = std::function<void(const HelpQQAndTel& result)>;
    using RecordsSuccess = std::function<void(const OrderRecords& result)>;
    using ValueSuccess = std::function<void(const Text& value)>;

    // Without a session: only the calls that name no player.
    OVPayAPI() = default;
    // The calls of account session `session`.
    explicit OVPayAPI(AccountSession::Id session) : session_(session) {}

    // Web pay through the platform's pay page: success with a NotifyServer
    // whose url is the reply's "c" and messge its "b"; code 11 calls
    // nothingToPay.
    void doH5PayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                          const Text& discount, const Text& payType, const Text& roleId, const Text& serverId,
                          const Text& productName, const Text& productDesc, const Text& cpExtend,
                          NotifySuccess success, Failed failed, NothingToPay nothingToPay,
                          Unknown unknown) const;
    // The Alipay app's order string, as a form POST to the API base + `url`.
    void doAlipayAppPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                                 const Text& discount, const Text& roleId, const Text& serverId,
                                 const Text& productName, const Text& productDesc, const Text& cpExtend,
                                 const std::string& url, AlipaySuccess success, Failed failed,
                                 NothingToPay nothingToPay, Unknown unknown) const;
    // Official WeChat web pay: success with a NotifyServer whose url is "data".
    void doWxPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                          const Text& discount, const Text& roleId, const Text& serverId, const Text& productName,
                          const Text& productDesc, const Text& cpExtend, const std::string& url,
                          NotifySuccess success, Failed failed, NothingToPay nothingToPay,
                          Unknown unknown) const;
    // Platform coins; `orderNumber` is taken and not sent.
    void doPtbPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                           const Text& discount, const Text& roleId, const Text& serverId, const Text& productName,
                           const Text& productDesc, const Text& cpExtend, PtbSuccess success,
                           FailedWithCode failed, Unknown unknown) const;
    // The voucher balance.
    void doDjqPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& roleId,
                           const Text& serverId, const Text& productName, const Text& productDesc,
                           const Text& cpExtend, DjqSuccess success, FailedWithCode failed,
                           Unknown unknown) const;

    void GetMyPtbMoneyWithsuccess(PtbBalanceSuccess success, Failed failed) const;
    void GetMyDiscountMoneyWithsuccess(DiscountBalanceSuccess success, Failed failed) const;
    void GetServiceQQAndPhonesuccess(ServiceSuccess success, Failed failed) const;
    void payRecordsWithStatus(const Text& status, const Text& page, RecordsSuccess success, Failed failed) const;
    // Success receives the reply's "data" unchanged.
    void getGameDetailInfosuccess(ValueSuccess success, Failed failed) const;
    // Success receives the "d" of the first "data" element whose "z" is 2
    // as integer; with no such element neither callback runs.
    void GetPayWayssuccess(ValueSuccess success, Failed failed) const;
    // These two send nothing and call nothing.
    void getGiffCodeForInfoid(const Text& infoId, ValueSuccess success, Failed failed) const;
    void GetGamePresentHtmlsuccess(ValueSuccess success, Failed failed) const;

private:
    AccountSession::Id session_ = 0;
};

} // namespace sdk::gamebox
