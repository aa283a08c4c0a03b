#pragma once
// The game-box replies under names: each model is filled by its
// responseWithDic from the reply's one- and two-letter keys. A text-typed
// property holds the reply's value unconverted (a number stays a number;
// the JSON null stays the null marker) and is absent (nullopt) when the key
// is; read it with platform/foundation/TextValues.h. A nested "data" that
// is absent or no dictionary leaves what is read from it absent. PayWay and
// OrderRecords skip elements of "data" that are not dictionaries.
//
// Threads: any (plain values).

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace sdk::gamebox {

using Text = std::optional<platform::Value>;

struct OVBaseResponse {
    Text code;
    Text mesage;
    static OVBaseResponse responseWithDic(const platform::Value& dic);
};

struct LoginResult : OVBaseResponse {
    Text userName, urserPwd, sign, sinceTime, sid, rz, isCancel, isck, rzStatus, lmitTime;
    bool isMustRZ = false;
    static LoginResult responseWithDic(const platform::Value& dic);
};

struct RegisterResult : OVBaseResponse {
    Text userName, userPwd, sign, sinceTime;
    static RegisterResult responseWithDic(const platform::Value& dic);
};

struct rzResult : OVBaseResponse {
    bool isMustRZ = false;
    Text rzStatus, lmitTime;
    static rzResult responseWithDic(const platform::Value& dic);
};

struct GetNotice : OVBaseResponse {
    Text content;
    std::string status; // the description of "data"/"status": "(null)" when absent
    Text noticeId;
    static GetNotice responseWithDic(const platform::Value& dic);
};

struct LoginOut : OVBaseResponse {
    static LoginOut responseWithDic(const platform::Value& dic);
};

struct PtbPay : OVBaseResponse {
    Text orderID;
    static PtbPay responseWithDic(const platform::Value& dic);
};

struct PayWay : OVBaseResponse {
    std::vector<PayWay> data;
    static PayWay responseWithDic(const platform::Value& dic);
};

struct HelpQQAndTel : OVBaseResponse {
    Text QQ, TEL, ttbRate, libaoShow;
    static HelpQQAndTel responseWithDic(const platform::Value& dic);
};

struct QuickPay : OVBaseResponse {
    Text url, orderID;
    static QuickPay responseWithDic(const platform::Value& dic);
};

struct OrderRecords : OVBaseResponse {
    Text orderID, amount, Paytype, creatSinceTime, creatTime;
    std::optional<std::vector<OrderRecords>> dataArray;
    static OrderRecords responseWithDic(const platform::Value& dic);
};

struct GameDetail : OVBaseResponse {
    Text iconURL, desc, downLoadURL, gameName;
    static GameDetail responseWithDic(const platform::Value& dic);
};

struct NotifyServer : OVBaseResponse {
    Text messge, url;
    static NotifyServer responseWithDic(const platform::Value& dic);
};

struct WeiXinInfo : OVBaseResponse {
    Text appid, noncestr, package, partnerid, prepayid, sign;
    std::string timestamp; // the description of "data"/"timestamp"
    static WeiXinInfo responseWithDic(const platform::Value& dic);
};

struct DiscountPayWay : OVBaseResponse {
    Text orderID;
    static DiscountPayWay responseWithDic(const platform::Value& dic);
};

struct GetMyDiscountResult : OVBaseResponse {
    Text discountNum;
    static GetMyDiscountResult responseWithDic(const platform::Value& dic);
};

struct AlipayInfo : OVBaseResponse {
    Text signStr;
    static AlipayInfo responseWithDic(const platform::Value& dic);
};

struct GetMyPtbResult : OVBaseResponse {
    Text ptb;
    static GetMyPtbResult responseWithDic(const platform::Value& dic);
};

// The value of `key` in a dictionary; absent when either is.
Text replyValue(const platform::Value& dic, const std::string& key);

} // namespace sdk::gamebox
