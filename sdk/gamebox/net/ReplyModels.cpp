/*
 * Turns a decoded reply dictionary into plain structs with named fields. A caller hands the reply
 * to one type's responseWithDic, which looks keys up through replyValue and returns a fresh model,
 * so no state is kept between calls. Flat replies are read from the dictionary itself, nested ones
 * from what dataOf picks out. Nothing here reports an error: a reply of the wrong shape gives a
 * model whose fields are absent or at their defaults, and the caller has to look at them.
 */
#include "sdk/gamebox/net/ReplyModels.h"

#include "sdk/gamebox/net/PlatformCodes.h"

#include "platform/foundation/TextValues.h"

namespace sdk::gamebox {

using platform::Value;

// The type test comes first, so has and get run only on a dictionary. A key holding the JSON null
// still counts as present here, which keeps it apart from a missing key.
Text replyValue(const Value& dic, const std::string& key) {
    if (dic.type() != Value::Type::Dictionary || !dic.has(key)) return std::nullopt;
    return dic.get(key);
}

namespace {

// Anything but a dictionary is handed back as it is; replyValue then finds no key in it, so the
// fields read from it end up absent. The result is a reference: use it only while `dic` is alive.
const Value& dataOf(const Value& dic) { return dic.type() == Value::Type::Dictionary ? dic.get("data") : dic; }

// A missing "frz" reads as false; a present one is judged by codes::asFlag.
bool frz(const Value& dic) {
    Text value = replyValue(dic, "frz");
    return value && codes::asFlag(*value);
}

} // namespace

// The base form reads nothing: both fields stay absent whatever the reply holds.
OVBaseResponse OVBaseResponse::responseWithDic(const Value&) { return {}; }

// The letters have no fixed meaning across replies. Here "d" is the sign and "x" the message,
// while RegisterResult takes its message from "d" and rzResult from "b"; check the model concerned
// before reusing a key.
LoginResult LoginResult::responseWithDic(const Value& dic) {
    LoginResult r;
    r.code = replyValue(dic, "z");
    r.userName = replyValue(dic, "b");
    r.urserPwd = replyValue(dic, "c");
    r.sign = replyValue(dic, "d");
    r.sinceTime = replyValue(dic, "e");
    r.mesage = replyValue(dic, "x");
    r.sid = replyValue(dic, "sid");
    r.rz = replyValue(dic, "rz");
    r.isCancel = replyValue(dic, "ic");
    r.isck = replyValue(dic, "isck");
    r.isMustRZ = frz(dic);
    r.rzStatus = replyValue(dic, "nrz");
    r.lmitTime = replyValue(dic, "lmit");
    return r;
}

RegisterResult RegisterResult::responseWithDic(const Value& dic) {
    RegisterResult r;
    r.code = replyValue(dic, "z");
    r.userName = replyValue(dic, "b");
    r.userPwd = replyValue(dic, "c");
    r.mesage = replyValue(dic, "d");
    return r;
}

rzResult rzResult::responseWithDic(const Value& dic) {
    rzResult r;
    r.code = replyValue(dic, "z");
    r.mesage = replyValue(dic, "b");
    r.isMustRZ = frz(dic);
    r.rzStatus = replyValue(dic, "nrz");
    r.lmitTime = replyValue(dic, "lmit");
    return r;
}

GetNotice GetNotice::responseWithDic(const Value& dic) {
    GetNotice r;
    // Two levels are read: "code" and "msg" sit beside "data", while the content, status and id
    // sit inside it.
    const Value& data = dataOf(dic);
    r.code = replyValue(dic, "code");
    r.content = replyValue(data, "content");
    // Its text as the platform's client compares it ("1" for 1, "true" for true).
    r.status = codes::textOf(replyValue(data, "status")).value_or("(null)");
    r.mesage = replyValue(dic, "msg");
    r.noticeId = replyValue(data, "id");
    return r;
}

LoginOut LoginOut::responseWithDic(const Value& dic) {
    LoginOut r;
    r.code = replyValue(dic, "z");
    r.mesage = replyValue(dic, "b");
    return r;
}

// "b" is the order and "c" the message, as in DiscountPayWay; QuickPay has the url under "b" and
// the order under "d".
PtbPay PtbPay::responseWithDic(const Value& dic) {
    PtbPay r;
    r.code = replyValue(dic, "z");
    r.mesage = replyValue(dic, "c");
    r.orderID = replyValue(dic, "b");
    return r;
}

PayWay PayWay::responseWithDic(const Value& dic) {
    PayWay r;
    r.code = replyValue(dic, "code");
    r.mesage = replyValue(dic, "msg");
    // This local holds the array for the whole loop, which the element references below rely on.
    Text data = replyValue(dic, "data");
    if (data && data->type() == Value::Type::Array) {
        for (size_t i = 0; i < data->size(); ++i) {
            const Value& element = data->at(i);
            // Skipped elements leave no gap, so positions can shift: an array of a dictionary, a
            // number and a dictionary gives two ways, the second from element 2.
            if (element.type() != Value::Type::Dictionary) continue;
            PayWay way;
            way.code = replyValue(element, "z");
            way.mesage = replyValue(element, "b");
            r.data.push_back(std::move(way));
        }
    }
    return r;
}

// "z" is the telephone here, not a code, so `code` stays absent.
HelpQQAndTel HelpQQAndTel::responseWithDic(const Value& dic) {
    HelpQQAndTel r;
    const Value& data = dataOf(dic);
    r.QQ = replyValue(data, "b");
    r.TEL = replyValue(data, "z");
    r.mesage = replyValue(data, "d");
    r.ttbRate = replyValue(data, "c");
    r.libaoShow = replyValue(data, "e");
    return r;
}

QuickPay QuickPay::responseWithDic(const Value& dic) {
    QuickPay r;
    r.code = replyValue(dic, "z");
    r.url = replyValue(dic, "b");
    r.mesage = replyValue(dic, "c");
    r.orderID = replyValue(dic, "d");
    return r;
}

OrderRecords OrderRecords::responseWithDic(const Value& dic) {
    OrderRecords r;
    Text data = replyValue(dic, "data");
    if (!data || data->type() != Value::Type::Array) return r;
    // Created before the loop so that an empty array gives an empty list, while a reply without an
    // array leaves dataArray absent. Callers can tell "no orders" from "no list".
    r.dataArray.emplace();
    for (size_t i = 0; i < data->size(); ++i) {
        const Value& element = data->at(i);
        if (element.type() != Value::Type::Dictionary) continue;
        OrderRecords item;
        item.orderID = replyValue(element, "z");
        item.amount = replyValue(element, "b");
        item.Paytype = replyValue(element, "paytype");
        item.creatSinceTime = replyValue(element, "create_time");
        item.creatTime = replyValue(element, "d");
        r.dataArray->push_back(std::move(item));
    }
    return r;
}

GameDetail GameDetail::responseWithDic(const Value& dic) {
    GameDetail r;
    const Value& data = dataOf(dic);
    r.iconURL = replyValue(data, "z");
    r.desc = replyValue(data, "b");
    r.downLoadURL = replyValue(data, "e");
    r.gameName = replyValue(data, "f");
    return r;
}

// The message goes to `messge`, this type's own field; the inherited `mesage` stays absent.
NotifyServer NotifyServer::responseWithDic(const Value& dic) {
    NotifyServer r;
    r.messge = replyValue(dic, "b");
    r.code = replyValue(dic, "z");
    r.url = replyValue(dic, "c");
    return r;
}

WeiXinInfo WeiXinInfo::responseWithDic(const Value& dic) {
    WeiXinInfo r;
    const Value& data = dataOf(dic);
    r.appid = replyValue(data, "appid");
    r.noncestr = replyValue(data, "noncestr");
    r.package = replyValue(data, "package");
    r.partnerid = replyValue(data, "partnerid");
    r.prepayid = replyValue(data, "prepayid");
    r.sign = replyValue(data, "sign");
    // The one field converted to text here; the others keep the reply's value type.
    r.timestamp = platform::description(replyValue(data, "timestamp"));
    return r;
}

DiscountPayWay DiscountPayWay::responseWithDic(const Value& dic) {
    DiscountPayWay r;
    r.code = replyValue(dic, "z");
    r.mesage = replyValue(dic, "c");
    r.orderID = replyValue(dic, "b");
    return r;
}

GetMyDiscountResult GetMyDiscountResult::responseWithDic(const Value& dic) {
    GetMyDiscountResult r;
    r.code = replyValue(dic, "z");
    r.discountNum = replyValue(dic, "b");
    r.mesage = replyValue(dic, "c");
    return r;
}

// Only the string under "c" is read, so success has to be judged by whether signStr is present,
// not by `code`.
AlipayInfo AlipayInfo::responseWithDic(const Value& dic) {
    AlipayInfo r;
    r.signStr = replyValue(dic, "c");
    return r;
}

GetMyPtbResult GetMyPtbResult::responseWithDic(const Value& dic) {
    GetMyPtbResult r;
    r.code = replyValue(dic, "z");
    r.ptb = replyValue(dic, "b");
    r.mesage = replyValue(dic, "c");
    return r;
}

} // namespace sdk::gamebox
