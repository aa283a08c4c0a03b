#include "sdk/gamebox/net/OVPayAPI.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "sdk/gamebox/net/ApiCommon.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"

namespace sdk::gamebox {

using platform::Value;
using Message = OVPayAPI::Message;

namespace {

using namespace api_common;

constexpr const char* kServerError = "服务器错误";

// Callers may leave a callback empty; calling an empty std::function would
// end the process, so it is skipped and said.
template <typename F, typename... Args>
void invoke(const F& callback, const char* what, Args&&... args) {
    if (!callback) {
        engine::log("OVPayAPI: no %s callback given; the outcome is dropped", what);
        return;
    }
    callback(std::forward<Args>(args)...);
}

// The payments' flag: exactly the text of the code or the integer itself.
// A value that only reads as it ("1abc", true, 1.9, " 11", "011", 11.5)
// is a refusal: a payment is never taken on a guess.
bool flagIs(const std::optional<Value>& reply, const char* key, int64_t code) {
    if (!reply) return false;
    const Value& flag = reply->get(key);
    if (flag.type() == Value::Type::Text) return flag.asText() == std::to_string(code);
    return flag.type() == Value::Type::Integer && flag.asInteger() == code;
}
// The queries' flag: its text, a number by its description.
bool flagReadsOne(const std::optional<Value>& reply, const char* key) {
    if (!reply) return false;
    const Value& flag = reply->get(key);
    if (flag.type() == Value::Type::Text) return flag.asText() == "1";
    return flag.isNumber() && platform::description(flag) == "1";
}

Message replyText(const std::optional<Value>& reply, const char* key) {
    return reply ? textOf(replyValue(*reply, key)) : std::nullopt;
}

// The payments' parameter set: absent values leave their key out.
struct PaymentParams {
    Value p = Value::dictionary();
    PaymentParams& set(const char* key, const Text& value) {
        setObjectForOPField(p, value, key);
        return *this;
    }
};

// The reply of the web and Alipay payments: success, 11 or the message "b".
template <typename Model, typename Success>
void readZReply(const std::optional<Value>& reply, const Success& success, const OVPayAPI::Failed& failed,
                const OVPayAPI::NothingToPay& nothingToPay, const std::function<Model(const Value&)>& make) {
    if (flagIs(reply, "z", 1)) invoke(success, "success", make(*reply));
    else if (flagIs(reply, "z", 11)) invoke(nothingToPay, "nothing-to-pay");
    else invoke(failed, "failed", replyText(reply, "b"));
}

NetFailure serverError(OVPayAPI::Failed failed) {
    return [failed = std::move(failed)](const std::optional<std::string>&) {
        invoke(failed, "failed", Message(kServerError));
    };
}
NetFailure serverErrorWithCode(OVPayAPI::FailedWithCode failed) {
    return [failed = std::move(failed)](const std::optional<std::string>&) {
        invoke(failed, "failed", Message(kServerError), Message(kTransportCode));
    };
}
NetFailure cannotConnect(OVPayAPI::Failed failed) {
    return [failed = std::move(failed)](const std::optional<std::string>&) {
        invoke(failed, "failed", Message(kCannotConnect));
    };
}

// A query: POST to the API base + path with absent values as "".
void query(const std::string& path, const std::vector<std::pair<const char*, Text>>& fields,
           std::function<void(const std::optional<Value>& reply)> read, OVPayAPI::Failed failed) {
    Value p = Value::dictionary();
    for (const auto& [key, value] : fields) setObjectForField(p, value, key);
    NetWorkManager::sharedInstance().POST(
        apiBase() + path, p, [read = std::move(read)](const std::optional<Value>& object) { read(dictionaryOrNothing(object)); },
        cannotConnect(std::move(failed)));
}

} // namespace

void OVPayAPI::doH5PayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                                const Text& discount, const Text& payType, const Text& roleId, const Text& serverId,
                                const Text& productName, const Text& productDesc, const Text& cpExtend,
                                NotifySuccess success, Failed failed, NothingToPay nothingToPay) const {
    if (!sendable(session_, api::kH5Pay, failed)) return;
    success = inSession(session_, api::kH5Pay, "success", std::move(success));
    failed = inSession(session_, api::kH5Pay, "failed", std::move(failed));
    nothingToPay = inSession(session_, api::kH5Pay, "nothing to pay", std::move(nothingToPay));
    PaymentParams q;
    q.set("z", payType).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", account().userName).set("d", roleId).set("e", serverId).set("f", share().gameID());
    q.set("x", orderNumber).set("y", productDesc).set("j", share().appID()).set("k", share().chanelid());
    q.set("tr", account().subUserName).set("h", advertisingIdentifier()).set("l", productName);
    q.set("n", cpExtend).set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kH5Pay, q.p,
        [success, failed, nothingToPay](const std::optional<Value>& object) {
            readZReply<NotifyServer>(dictionaryOrNothing(object), success, failed, nothingToPay, [](const Value& reply) {
                NotifyServer result;
                result.url = replyValue(reply, "c");
                result.messge = replyValue(reply, "b");
                return result;
            });
        },
        serverError(failed));
}

void OVPayAPI::doAlipayAppPayWithMoney(const Text& money, const Text& realMoney, const Text& cid,
                                       const Text& orderNumber, const Text& discount, const Text& roleId,
                                       const Text& serverId, const Text& productName, const Text& productDesc,
                                       const Text& cpExtend, const std::string& url, AlipaySuccess success,
                                       Failed failed, NothingToPay nothingToPay) const {
    if (!sendable(session_, url, failed)) return;
    success = inSession(session_, url, "success", std::move(success));
    failed = inSession(session_, url, "failed", std::move(failed));
    nothingToPay = inSession(session_, url, "nothing to pay", std::move(nothingToPay));
    PaymentParams q;
    q.set("z", Value("zfb")).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", account().userName).set("d", roleId).set("e", serverId).set("f", share().gameID());
    q.set("x", orderNumber).set("y", productDesc).set("j", share().appID()).set("k", share().chanelid());
    q.set("tr", account().subUserName).set("h", advertisingIdentifier()).set("l", productName);
    q.set("n", cpExtend).set("os", Value("ios"));
    REZSdpNetTool::sharedTool().PostWithURLString(
        url, q.p,
        [success, failed, nothingToPay](const Value& object) {
            readZReply<AlipayInfo>(dictionaryOrNothing(object), success, failed, nothingToPay,
                                   [](const Value& reply) { return AlipayInfo::responseWithDic(reply); });
        },
        [failed](const std::string&) { invoke(failed, "failed", Message(kServerError)); });
}

void OVPayAPI::doWxPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                                const Text& discount, const Text& roleId, const Text& serverId,
                                const Text& productName, const Text& productDesc, const Text& cpExtend,
                                const std::string& url, NotifySuccess success, Failed failed,
                                NothingToPay nothingToPay) const {
    if (!sendable(session_, url, failed)) return;
    success = inSession(session_, url, "success", std::move(success));
    failed = inSession(session_, url, "failed", std::move(failed));
    nothingToPay = inSession(session_, url, "nothing to pay", std::move(nothingToPay));
    PaymentParams q;
    q.set("z", Value("wx")).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", account().userName).set("d", roleId).set("e", serverId).set("f", share().gameID());
    q.set("x", orderNumber).set("y", productDesc).set("j", share().appID()).set("k", share().chanelid());
    q.set("tr", account().subUserName).set("h", advertisingIdentifier()).set("l", productName);
    q.set("n", cpExtend).set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        url, q.p,
        [success, failed, nothingToPay](const std::optional<Value>& object) {
            auto reply = dictionaryOrNothing(object);
            if (!reply) return invoke(failed, "failed", Message(kServerError));
            if (flagIs(reply, "code", 1)) {
                NotifyServer result;
                result.url = replyValue(*reply, "data");
                invoke(success, "success", result);
            } else if (flagIs(reply, "code", 11)) {
                invoke(nothingToPay, "nothing-to-pay");
            } else {
                invoke(failed, "failed", replyText(reply, "msg"));
            }
        },
        serverError(failed));
}

void OVPayAPI::doPtbPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text&,
                                 const Text& discount, const Text& roleId, const Text& serverId,
                                 const Text& productName, const Text& productDesc, const Text& cpExtend,
                                 PtbSuccess success, FailedWithCode failed) const {
    if (!sendable(session_, api::kPtbPay, failed)) return;
    success = inSession(session_, api::kPtbPay, "success", std::move(success));
    failed = inSession(session_, api::kPtbPay, "failed", std::move(failed));
    PaymentParams q;
    q.set("z", Value("ptb")).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", advertisingIdentifier()).set("d", share().appID()).set("e", share().chanelid());
    q.set("f", account().userName).set("x", roleId).set("y", cpExtend).set("j", share().gameID());
    q.set("k", productName).set("tr", account().subUserName).set("h", serverId).set("l", productDesc);
    q.set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kPtbPay, q.p,
        [success, failed](const std::optional<Value>& object) {
            engine::log("平台币 = %s", platform::description(object).c_str());
            auto reply = dictionaryOrNothing(object);
            if (flagIs(reply, "z", 1)) invoke(success, "success", PtbPay::responseWithDic(*reply));
            else invoke(failed, "failed", replyText(reply, "c"), replyText(reply, "z"));
        },
        serverErrorWithCode(failed));
}

void OVPayAPI::doDjqPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& roleId,
                                 const Text& serverId, const Text& productName, const Text& productDesc,
                                 const Text& cpExtend, DjqSuccess success, FailedWithCode failed) const {
    if (!sendable(session_, api::kDiscountPay, failed)) return;
    success = inSession(session_, api::kDiscountPay, "success", std::move(success));
    failed = inSession(session_, api::kDiscountPay, "failed", std::move(failed));
    PaymentParams q;
    q.set("z", Value("djq")).set("p", money).set("b", realMoney).set("cid", cid);
    q.set("c", advertisingIdentifier()).set("d", share().appID()).set("e", share().chanelid());
    q.set("f", account().userName).set("x", roleId).set("y", cpExtend).set("j", share().gameID());
    q.set("k", productName).set("tr", account().subUserName).set("h", serverId).set("l", productDesc);
    q.set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kDiscountPay, q.p,
        [success, failed](const std::optional<Value>& object) {
            auto reply = dictionaryOrNothing(object);
            if (flagIs(reply, "z", 1)) invoke(success, "success", DiscountPayWay::responseWithDic(*reply));
            else invoke(failed, "failed", replyText(reply, "c"), replyText(reply, "z"));
        },
        serverErrorWithCode(failed));
}

void OVPayAPI::GetMyPtbMoneyWithsuccess(PtbBalanceSuccess success, Failed failed) const {
    if (!sendable(session_, api::kPtbBalance, failed)) return;
    success = inSession(session_, api::kPtbBalance, "success", std::move(success));
    failed = inSession(session_, api::kPtbBalance, "failed", std::move(failed));
    query(api::kPtbBalance, {{"z", share().appID()}, {"b", account().userName}},
          [success, failed](const std::optional<Value>& reply) {
              if (flagReadsOne(reply, "z")) invoke(success, "success", GetMyPtbResult::responseWithDic(*reply));
              else invoke(failed, "failed", replyText(reply, "c"));
          },
          failed);
}

void OVPayAPI::GetMyDiscountMoneyWithsuccess(DiscountBalanceSuccess success, Failed failed) const {
    if (!sendable(session_, api::kMyDiscount, failed)) return;
    success = inSession(session_, api::kMyDiscount, "success", std::move(success));
    failed = inSession(session_, api::kMyDiscount, "failed", std::move(failed));
    query(api::kMyDiscount, {{"z", share().appID()}, {"b", account().userName}, {"c", share().gameID()}},
          [success, failed](const std::optional<Value>& reply) {
              if (flagReadsOne(reply, "z")) invoke(success, "success", GetMyDiscountResult::responseWithDic(*reply));
              else invoke(failed, "failed", replyText(reply, "c"));
          },
          failed);
}

void OVPayAPI::GetServiceQQAndPhonesuccess(ServiceSuccess success, Failed failed) const {
    query(api::kKefu, {{"z", share().appID()}},
          [success, failed](const std::optional<Value>& reply) {
              if (flagReadsOne(reply, "code")) invoke(success, "success", HelpQQAndTel::responseWithDic(*reply));
              else invoke(failed, "failed", replyText(reply, "msg"));
          },
          failed);
}

void OVPayAPI::payRecordsWithStatus(const Text& status, const Text& page, RecordsSuccess success,
                                    Failed failed) const {
    if (!sendable(session_, api::kPayRecords, failed)) return;
    success = inSession(session_, api::kPayRecords, "success", std::move(success));
    failed = inSession(session_, api::kPayRecords, "failed", std::move(failed));
    query(api::kPayRecords, {{"z", account().userName}, {"b", share().appID()}, {"c", status}, {"d", page}},
          [success, failed](const std::optional<Value>& reply) {
              if (flagReadsOne(reply, "code")) invoke(success, "success", OrderRecords::responseWithDic(*reply));
              else invoke(failed, "failed", replyText(reply, "msg"));
          },
          failed);
}

void OVPayAPI::getGameDetailInfosuccess(ValueSuccess success, Failed failed) const {
    query("d", {{"z", share().appID()}, {"b", share().gameID()}},
          [success, failed](const std::optional<Value>& reply) {
              if (flagReadsOne(reply, "code")) invoke(success, "success", replyValue(*reply, "data"));
              else invoke(failed, "failed", replyText(reply, "msg"));
          },
          failed);
}

void OVPayAPI::GetPayWayssuccess(ValueSuccess success, Failed failed) const {
    query(api::kPayWays,
          {{"z", share().appID()}, {"b", share().gameID()}, {"h", advertisingIdentifier()}, {"os", Value("ios")}},
          [success, failed](const std::optional<Value>& reply) {
              if (!flagReadsOne(reply, "code")) return invoke(failed, "failed", replyText(reply, "msg"));
              const Value& data = reply->get("data");
              if (data.type() != Value::Type::Array) return;
              for (size_t i = 0; i < data.size(); ++i) {
                  const Value& way = data.at(i);
                  if (way.type() != Value::Type::Dictionary || platform::integerValue(way.get("z")) != 2) continue;
                  return invoke(success, "success", replyValue(way, "d"));
              }
          },
          failed);
}

void OVPayAPI::getGiffCodeForInfoid(const Text&, ValueSuccess, Failed) const {}
void OVPayAPI::GetGamePresentHtmlsuccess(ValueSuccess, Failed) const {}

} // namespace sdk::gamebox
