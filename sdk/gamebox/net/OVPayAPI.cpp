/*
 * Sends the game box's payments and its read-only shop and account queries, and sorts each reply
 * into an outcome. A payment passes sendable, wraps its callbacks with inSession, fills a
 * PaymentParams and posts it; readOrder or readCharge then judges the reply, while lostAnswer and
 * neverSent stand for the two ways the transport can fail. What matters throughout is that a
 * payment of unknown fate is not reported as refused. Queries go through query, where a lost
 * answer is a plain failure. Outcomes are handed over through invoke, which copes with callbacks
 * left empty.
 */
#include "sdk/gamebox/net/OVPayAPI.h"

#include "engine/foundation/Log.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "sdk/gamebox/net/ApiCommon.h"
#include "sdk/gamebox/net/ApiPaths.h"
#include "sdk/gamebox/net/HTTPParams.h"
#include "sdk/gamebox/net/PlatformCodes.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"

namespace sdk::gamebox {

using platform::Value;
using Message = OVPayAPI::Message;

namespace {

using namespace api_common;

// Only for payments that never left; a query that fails in transport gives kCannotConnect instead.
constexpr const char* kServerError = "服务器错误";

// Callers may leave a callback empty; calling an empty std::function would
// end the process, so it is skipped and said.
template <typename F, typename... Args>
void invoke(const F& callback, const char* what, Args&&... args) {
    // The arguments are evaluated before this test, so a reply is parsed into its model even when
    // nobody takes it.
    if (!callback) {
        engine::log("OVPayAPI: no %s callback given; the outcome is dropped", what);
        return;
    }
    callback(std::forward<Args>(args)...);
}

// The queries' flag: its text equals "1" (a number by its text).
bool flagReadsOne(const std::optional<Value>& reply, const char* key) {
    // Looser than the login's test, where the number 1 fails: here 1 and "1" both pass. It is
    // false for an empty reply, so a true result is what lets the queries dereference reply
    // without a test of their own.
    return reply && codes::equals(reply->get(key), "1");
}

// A message the platform gave: only a text is one.
Message replyText(const std::optional<Value>& reply, const char* key) {
    // Accepts an empty reply, so a failure branch can call it without knowing whether anything was
    // decoded.
    return reply ? codes::shownText(reply->get(key)) : std::nullopt;
}

// The payments' parameter set: absent values leave their key out.
struct PaymentParams {
    // Starts as a dictionary, so a payment whose values are all absent still sends an empty
    // dictionary, not a null.
    Value p = Value::dictionary();
    PaymentParams& set(const char* key, const Text& value) {
        // Only nullopt leaves the key out; a present JSON null is still sent. Note that the value
        // comes before the key here, the reverse of set.
        setObjectForOPField(p, value, key);
        return *this;
    }
};

// An order's reply (web, Alipay app, official WeChat): its flag read as the
// platform does; a refusal only in its refusal forms, and a reply the client
// cannot read (none decoded included) is of unknown outcome.
template <typename Model, typename Success>
void readOrder(const std::optional<Value>& reply, const char* flag, const char* message, const Success& success,
               const OVPayAPI::Failed& failed, const OVPayAPI::NothingToPay& nothingToPay,
               const OVPayAPI::Unknown& unknown, const std::function<Model(const Value&)>& make) {
    // The order may exist although nothing readable came back. Reporting it as failed could lead
    // the player to pay a second time.
    if (!reply) return invoke(unknown, "unknown");
    // The switch has no default, so a compiler that checks enum switches can point out a verdict
    // added later; one left without a case would end with no callback called. The flag and message
    // keys come from the caller: "z" and "b" for web and Alipay orders, "code" and "msg" for
    // WeChat.
    switch (codes::ofOrder(reply->get(flag))) {
    // The model is built only for this verdict, so make need not deal with a refused or unreadable
    // reply.
    case codes::Verdict::Paid: return invoke(success, "success", make(*reply));
    case codes::Verdict::NothingToPay: return invoke(nothingToPay, "nothing-to-pay");
    case codes::Verdict::Refused: return invoke(failed, "failed", replyText(reply, message));
    case codes::Verdict::Unknown: return invoke(unknown, "unknown");
    }
}

// A coin or voucher-balance charge's reply: paid on "z" 1 however spelled,
// refused (the platform's message "c" and its "z") only on a "z" that reads
// cleanly, else of unknown outcome.
template <typename Model, typename Success>
void readCharge(const std::optional<Value>& reply, const Success& success, const OVPayAPI::FailedWithCode& failed,
                const OVPayAPI::Unknown& unknown) {
    if (!reply) return invoke(unknown, "unknown");
    const Value& z = reply->get("z");
    switch (codes::ofCharge(z)) {
    case codes::Verdict::Paid: return invoke(success, "success", Model::responseWithDic(*reply));
    // The caller gets the flag's own text besides the message, so it can tell refusals apart even
    // when "c" is no text and the message is nullopt.
    case codes::Verdict::Refused: return invoke(failed, "failed", replyText(reply, "c"), codes::textOf(z));
    // A charge has no callback for this verdict. It joins the unknown outcome, because calling it
    // paid or refused would claim more than the reply says.
    case codes::Verdict::NothingToPay:
    case codes::Verdict::Unknown: return invoke(unknown, "unknown");
    }
}

// A payment the platform never received is refused with the fixed text
// (nothing can have been charged); one it may have taken, with no answer
// that reads, is of unknown outcome.
NetNotSent neverSent(OVPayAPI::Failed failed) {
    return [failed = std::move(failed)] { invoke(failed, "failed", Message(kServerError)); };
}
NetNotSent neverSentWithCode(OVPayAPI::FailedWithCode failed) {
    // The code takes the place where a refusal carries the platform's "z", so a caller can see
    // that this failure came from the transport.
    return [failed = std::move(failed)] { invoke(failed, "failed", Message(kServerError), Message(kTransportCode)); };
}
// The error text is ignored, because no transport error seen after sending can prove that the
// platform did not get the request.
NetFailure lostAnswer(OVPayAPI::Unknown unknown) {
    return [unknown = std::move(unknown)](const std::optional<std::string>&) { invoke(unknown, "unknown"); };
}

// Serves the queries only. No charge hangs on them, so a lost answer can be a plain failure and
// the caller may simply ask again.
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
    // A reply that is not a dictionary still reaches read, as an empty optional. The readers rely
    // on flagReadsOne to turn that into their failure branch, with nullopt as the message.
    NetWorkManager::sharedInstance().POST(
        apiBase() + path, p, [read = std::move(read)](const std::optional<Value>& object) { read(dictionaryOrNothing(object)); },
        cannotConnect(std::move(failed)));
}

} // namespace

void OVPayAPI::doH5PayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                                const Text& discount, const Text& payType, const Text& roleId, const Text& serverId,
                                const Text& productName, const Text& productDesc, const Text& cpExtend,
                                NotifySuccess success, Failed failed, NothingToPay nothingToPay,
                                Unknown unknown) const {
    // Tested with the caller's own failed, before the wrapping: a wrapped callback only logs once
    // its session has ended, and the caller would not learn that no order was sent.
    if (!sendable(session_, api::kH5Pay, failed)) return;
    // From here on the names hold the wrapped callbacks, and the closures below copy those. A
    // callback added to this call needs the same step, or it would still reach the game after the
    // session has ended.
    success = inSession(session_, api::kH5Pay, "success", std::move(success));
    failed = inSession(session_, api::kH5Pay, "failed", std::move(failed));
    nothingToPay = inSession(session_, api::kH5Pay, "nothing to pay", std::move(nothingToPay));
    unknown = inSession(session_, api::kH5Pay, "unreadable", std::move(unknown));
    PaymentParams q;
    // The discount travels beside the two amounts and is not applied to them: nothing here
    // computes or compares money, so the caller must pass realMoney already worked out.
    q.set("z", payType).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", account().userName).set("d", roleId).set("e", serverId).set("f", share().gameID());
    q.set("x", orderNumber).set("y", productDesc).set("j", share().appID()).set("k", share().chanelid());
    q.set("tr", account().subUserName).set("h", advertisingIdentifier()).set("l", productName);
    q.set("n", cpExtend).set("os", Value("ios"));
    // The last two arguments split the transport's failures. lostAnswer covers a request that may
    // have arrived, neverSent one that did not go out; swapped, they would report a possibly paid
    // order as refused.
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kH5Pay, q.p,
        [success, failed, nothingToPay, unknown](const std::optional<Value>& object) {
            readOrder<NotifyServer>(dictionaryOrNothing(object), "z", "b", success, failed, nothingToPay, unknown,
                                    [](const Value& reply) {
                                        // Filled by hand because the keys differ between the order
                                        // paths: the address is under "c" here and under "data" in
                                        // the WeChat reply.
                                        NotifyServer result;
                                        result.url = replyValue(reply, "c");
                                        result.messge = replyValue(reply, "b");
                                        return result;
                                    });
        },
        lostAnswer(unknown), neverSent(failed));
}

void OVPayAPI::doAlipayAppPayWithMoney(const Text& money, const Text& realMoney, const Text& cid,
                                       const Text& orderNumber, const Text& discount, const Text& roleId,
                                       const Text& serverId, const Text& productName, const Text& productDesc,
                                       const Text& cpExtend, const std::string& url, AlipaySuccess success,
                                       Failed failed, NothingToPay nothingToPay, Unknown unknown) const {
    // The caller supplies the address, and the same text names the call to sendable and inSession,
    // where doH5PayWithMoney uses its path constant.
    if (!sendable(session_, url, failed)) return;
    success = inSession(session_, url, "success", std::move(success));
    failed = inSession(session_, url, "failed", std::move(failed));
    nothingToPay = inSession(session_, url, "nothing to pay", std::move(nothingToPay));
    unknown = inSession(session_, url, "unreadable", std::move(unknown));
    PaymentParams q;
    // The pay type is fixed, where the web order takes it as an argument. The other keys and their
    // values are those of doH5PayWithMoney and doWxPayWithMoney, so a change to one list should be
    // checked against all three.
    q.set("z", Value("zfb")).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", account().userName).set("d", roleId).set("e", serverId).set("f", share().gameID());
    q.set("x", orderNumber).set("y", productDesc).set("j", share().appID()).set("k", share().chanelid());
    q.set("tr", account().subUserName).set("h", advertisingIdentifier()).set("l", productName);
    q.set("n", cpExtend).set("os", Value("ios"));
    // Any failure past the send (an HTTP error, a reply that is no JSON
    // object) leaves the order's fate unread.
    REZSdpNetTool::sharedTool().PostWithURLString(
        url, q.p,
        [success, failed, nothingToPay, unknown](const Value& object) {
            // The transport has already parsed the JSON, but it may be an array;
            // dictionaryOrNothing makes that an empty reply, which readOrder reports as unknown.
            readOrder<AlipayInfo>(dictionaryOrNothing(object), "z", "b", success, failed, nothingToPay, unknown,
                                  [](const Value& reply) { return AlipayInfo::responseWithDic(reply); });
        },
        [unknown](const std::string&) { invoke(unknown, "unknown"); }, neverSent(failed));
}

void OVPayAPI::doWxPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& orderNumber,
                                const Text& discount, const Text& roleId, const Text& serverId,
                                const Text& productName, const Text& productDesc, const Text& cpExtend,
                                const std::string& url, NotifySuccess success, Failed failed,
                                NothingToPay nothingToPay, Unknown unknown) const {
    if (!sendable(session_, url, failed)) return;
    success = inSession(session_, url, "success", std::move(success));
    failed = inSession(session_, url, "failed", std::move(failed));
    nothingToPay = inSession(session_, url, "nothing to pay", std::move(nothingToPay));
    unknown = inSession(session_, url, "unreadable", std::move(unknown));
    PaymentParams q;
    // Differs from the Alipay order's fields in this value only.
    q.set("z", Value("wx")).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    q.set("c", account().userName).set("d", roleId).set("e", serverId).set("f", share().gameID());
    q.set("x", orderNumber).set("y", productDesc).set("j", share().appID()).set("k", share().chanelid());
    q.set("tr", account().subUserName).set("h", advertisingIdentifier()).set("l", productName);
    q.set("n", cpExtend).set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        url, q.p,
        [success, failed, nothingToPay, unknown](const std::optional<Value>& object) {
            // Unlike the other two orders, this reply has its flag in "code" and its message in
            // "msg". With "z" and "b" here, the verdict would be taken from the wrong entries.
            readOrder<NotifyServer>(dictionaryOrNothing(object), "code", "msg", success, failed, nothingToPay,
                                    unknown, [](const Value& reply) {
                                        NotifyServer result;
                                        // Only the address is set; messge keeps its default, so a
                                        // success callback shared with the web order must not
                                        // count on it.
                                        result.url = replyValue(reply, "data");
                                        return result;
                                    });
        },
        lostAnswer(unknown), neverSent(failed));
}

void OVPayAPI::doPtbPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text&,
                                 const Text& discount, const Text& roleId, const Text& serverId,
                                 const Text& productName, const Text& productDesc, const Text& cpExtend,
                                 PtbSuccess success, FailedWithCode failed, Unknown unknown) const {
    // As for the orders, the session test needs the unwrapped failed. There is no nothing-to-pay
    // callback to wrap, because readCharge folds that verdict into unknown.
    if (!sendable(session_, api::kPtbPay, failed)) return;
    success = inSession(session_, api::kPtbPay, "success", std::move(success));
    failed = inSession(session_, api::kPtbPay, "failed", std::move(failed));
    unknown = inSession(session_, api::kPtbPay, "unreadable", std::move(unknown));
    PaymentParams q;
    q.set("z", Value("ptb")).set("p", money).set("b", realMoney).set("xx", discount).set("cid", cid);
    // The charges use the same letters as the orders for other values: "c" is the advertising
    // identifier here but the account name in an order, and "x" is the role id here but the order
    // number there. Field lines cannot be copied between the two groups.
    q.set("c", advertisingIdentifier()).set("d", share().appID()).set("e", share().chanelid());
    q.set("f", account().userName).set("x", roleId).set("y", cpExtend).set("j", share().gameID());
    q.set("k", productName).set("tr", account().subUserName).set("h", serverId).set("l", productDesc);
    q.set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kPtbPay, q.p,
        [success, failed, unknown](const std::optional<Value>& object) {
            engine::log("平台币 = %s", platform::description(object).c_str());
            readCharge<PtbPay>(dictionaryOrNothing(object), success, failed, unknown);
        },
        lostAnswer(unknown), neverSentWithCode(failed));
}

void OVPayAPI::doDjqPayWithMoney(const Text& money, const Text& realMoney, const Text& cid, const Text& roleId,
                                 const Text& serverId, const Text& productName, const Text& productDesc,
                                 const Text& cpExtend, DjqSuccess success, FailedWithCode failed,
                                 Unknown unknown) const {
    if (!sendable(session_, api::kDiscountPay, failed)) return;
    success = inSession(session_, api::kDiscountPay, "success", std::move(success));
    failed = inSession(session_, api::kDiscountPay, "failed", std::move(failed));
    unknown = inSession(session_, api::kDiscountPay, "unreadable", std::move(unknown));
    PaymentParams q;
    // No "xx" goes out, since this charge takes no discount; the remaining keys match those of
    // doPtbPayWithMoney.
    q.set("z", Value("djq")).set("p", money).set("b", realMoney).set("cid", cid);
    q.set("c", advertisingIdentifier()).set("d", share().appID()).set("e", share().chanelid());
    q.set("f", account().userName).set("x", roleId).set("y", cpExtend).set("j", share().gameID());
    q.set("k", productName).set("tr", account().subUserName).set("h", serverId).set("l", productDesc);
    q.set("os", Value("ios"));
    NetWorkManager::sharedInstance().PostCouponURL(
        api::kDiscountPay, q.p,
        [success, failed, unknown](const std::optional<Value>& object) {
            // The model type has to be named, as it appears in none of readCharge's arguments and
            // cannot be deduced.
            readCharge<DiscountPayWay>(dictionaryOrNothing(object), success, failed, unknown);
        },
        lostAnswer(unknown), neverSentWithCode(failed));
}

void OVPayAPI::GetMyPtbMoneyWithsuccess(PtbBalanceSuccess success, Failed failed) const {
    if (!sendable(session_, api::kPtbBalance, failed)) return;
    success = inSession(session_, api::kPtbBalance, "success", std::move(success));
    failed = inSession(session_, api::kPtbBalance, "failed", std::move(failed));
    // The account name is read only after sendable has passed, so it belongs to the session that
    // will receive the answer. The same wrapped failed serves both a refusal and a lost
    // connection.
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
    // Sends the game id as well, which the coin balance query does not.
    query(api::kMyDiscount, {{"z", share().appID()}, {"b", account().userName}, {"c", share().gameID()}},
          [success, failed](const std::optional<Value>& reply) {
              if (flagReadsOne(reply, "z")) invoke(success, "success", GetMyDiscountResult::responseWithDic(*reply));
              else invoke(failed, "failed", replyText(reply, "c"));
          },
          failed);
}

void OVPayAPI::GetServiceQQAndPhonesuccess(ServiceSuccess success, Failed failed) const {
    // Names no account, so it has neither the session test nor the wrapping: it works before a
    // login, and the end of a session does not silence its answer.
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
    // "z" is the account and "b" the app id, the reverse of the two balance queries. Status and
    // page go out as given; an absent page becomes the empty text, not a first page.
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
              // The flag alone decides. "data" is passed on unparsed and untested, so a caller has
              // to check what it received before using it.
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
              // The first entry whose "z" has the integer value 2 wins. With "z" values 1, "2" and
              // 2 in that order, the second entry's "d" is delivered and the third is not looked
              // at.
              for (size_t i = 0; i < data.size(); ++i) {
                  const Value& way = data.at(i);
                  // The type test comes first, so the key is looked up only in dictionaries and a
                  // stray text or number in the list is passed over.
                  if (way.type() != Value::Type::Dictionary || codes::asInteger(way.get("z")) != 2) continue;
                  // Returning from inside the loop keeps success to one call even when several
                  // entries match.
                  return invoke(success, "success", replyValue(way, "d"));
              }
          },
          failed);
}

void OVPayAPI::getGiffCodeForInfoid(const Text&, ValueSuccess, Failed) const {}
void OVPayAPI::GetGamePresentHtmlsuccess(ValueSuccess, Failed) const {}

} // namespace sdk::gamebox
