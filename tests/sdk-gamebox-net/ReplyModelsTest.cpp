// The reply models' key maps, one fixture per model, and the Foundation
// readings the screens rely on (truth values, descriptions, a number staying
// a number).

#include "PrivateHome.h"
#include "platform/foundation/TextValues.h"
#include "sdk/gamebox/net/ReplyModels.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Value;
using namespace sdk::gamebox;

namespace {

// A reply whose every key holds a value of its own: "v:<key>", and one
// number, so a model that converts it shows.
Value replyWith(const std::vector<std::string>& keys, const std::string& numberKey = "") {
    // The text is built from the key, so a model that reads the wrong key gives a visibly wrong
    // value instead of a plausible one: replyWith({"z", "b"}, "b") gives z = "v:z" and b = 17.
    // With the default empty numberKey the values are all text, as no fixture here has an empty
    // key.
    Value dic = Value::dictionary();
    for (const auto& key : keys) dic.set(key, key == numberKey ? Value(int64_t(17)) : Value("v:" + key));
    return dic;
}

// The outer "z" is there as a decoy: a model that takes "z" from the top level gets "outer z"
// where the test expects the inner "v:z" or nothing.
Value inData(const Value& inner) {
    Value dic = Value::dictionary();
    dic.set("data", inner);
    dic.set("z", Value("outer z"));
    return dic;
}

// One expectation on a parsed model: property is just the label shown in a failure, value is what
// the model holds, and key says which reply key must have supplied it.
struct Field {
    const char* property;
    Text value;
    std::string key; // the reply key expected, "" for absent
};

// The empty key is tested before numberKey. That order matters, since numberKey is itself empty by
// default and a field expected to be absent would otherwise be checked against 17.
void expectFields(const std::vector<Field>& fields, const std::string& numberKey = "") {
    for (const auto& f : fields) {
        SCOPED_TRACE(f.property);
        if (f.key.empty()) {
            EXPECT_FALSE(f.value);
        } else if (f.key == numberKey) {
            // The assertion guards the dereference below. When it fails it leaves expectFields
            // alone, so the remaining fields of this list go unchecked while the calling test
            // carries on.
            ASSERT_TRUE(f.value);
            EXPECT_EQ(*f.value, Value(int64_t(17))); // unconverted
        } else {
            ASSERT_TRUE(f.value);
            EXPECT_EQ(*f.value, Value("v:" + f.key));
        }
    }
}

} // namespace

TEST(ReplyModels, EachModelReadsItsKeys) {
    {
        // The message comes from "x" here and the sign from "d". "lmit" is sent as the number 17
        // and has to come out as a number, not as the text "17".
        auto r = LoginResult::responseWithDic(
            replyWith({"z", "b", "c", "d", "e", "x", "sid", "rz", "ic", "isck", "nrz", "lmit"}, "lmit"));
        expectFields({{"code", r.code, "z"}, {"userName", r.userName, "b"}, {"urserPwd", r.urserPwd, "c"},
                      {"sign", r.sign, "d"}, {"sinceTime", r.sinceTime, "e"}, {"mesage", r.mesage, "x"},
                      {"sid", r.sid, "sid"}, {"rz", r.rz, "rz"}, {"isCancel", r.isCancel, "ic"},
                      {"isck", r.isck, "isck"}, {"rzStatus", r.rzStatus, "nrz"}, {"lmitTime", r.lmitTime, "lmit"}},
                     "lmit");
    }
    {
        // The same letters mean other things than in a login reply: "d" is the message here. The
        // reply does hold "d" and "e", yet sign and sinceTime must stay null, which shows that the
        // login key map is not applied.
        auto r = RegisterResult::responseWithDic(replyWith({"z", "b", "c", "d", "e"}));
        expectFields({{"code", r.code, "z"}, {"userName", r.userName, "b"}, {"userPwd", r.userPwd, "c"},
                      {"mesage", r.mesage, "d"}, {"sign", r.sign, ""}, {"sinceTime", r.sinceTime, ""}});
    }
    {
        auto r = rzResult::responseWithDic(replyWith({"z", "b", "nrz", "lmit"}, "nrz"));
        expectFields({{"code", r.code, "z"}, {"mesage", r.mesage, "b"}, {"rzStatus", r.rzStatus, "nrz"},
                      {"lmitTime", r.lmitTime, "lmit"}},
                     "nrz");
    }
    {
        // The status and message sit at the top level while content and id sit under "data", so
        // this model reads two levels of one reply. The id is the number and must stay one.
        Value dic = replyWith({"code", "msg"});
        dic.set("data", replyWith({"content", "id"}, "id"));
        auto r = GetNotice::responseWithDic(dic);
        expectFields({{"code", r.code, "code"}, {"mesage", r.mesage, "msg"}, {"content", r.content, "content"},
                      {"noticeId", r.noticeId, "id"}},
                     "id");
    }
    {
        auto r = LoginOut::responseWithDic(replyWith({"z", "b"}));
        expectFields({{"code", r.code, "z"}, {"mesage", r.mesage, "b"}});
    }
    // These models are all fed the same four-key reply, so what differs is purely the map from key
    // to property. Lambdas have distinct types, and std::function gives the braced list one
    // element type to loop over. The fields hold their own values because the model is gone once
    // the lambda returns.
    for (auto make : {std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          auto r = PtbPay::responseWithDic(d);
                          return std::vector<Field>{{"code", r.code, "z"}, {"mesage", r.mesage, "c"},
                                                    {"orderID", r.orderID, "b"}};
                      }),
                      std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          auto r = DiscountPayWay::responseWithDic(d);
                          return std::vector<Field>{{"code", r.code, "z"}, {"mesage", r.mesage, "c"},
                                                    {"orderID", r.orderID, "b"}};
                      }),
                      std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          auto r = GetMyDiscountResult::responseWithDic(d);
                          return std::vector<Field>{{"code", r.code, "z"}, {"mesage", r.mesage, "c"},
                                                    {"discountNum", r.discountNum, "b"}};
                      }),
                      std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          auto r = GetMyPtbResult::responseWithDic(d);
                          return std::vector<Field>{{"code", r.code, "z"}, {"mesage", r.mesage, "c"},
                                                    {"ptb", r.ptb, "b"}};
                      }),
                      std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          // The message is still "c", but "b" is now the address, which moves the
                          // order id to "d".
                          auto r = QuickPay::responseWithDic(d);
                          return std::vector<Field>{{"code", r.code, "z"}, {"url", r.url, "b"},
                                                    {"mesage", r.mesage, "c"}, {"orderID", r.orderID, "d"}};
                      }),
                      std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          // Two properties with nearly the same name exist side by side: "b" fills
                          // messge, and mesage stays null whatever the reply holds.
                          auto r = NotifyServer::responseWithDic(d);
                          return std::vector<Field>{{"messge", r.messge, "b"}, {"code", r.code, "z"},
                                                    {"url", r.url, "c"}, {"mesage", r.mesage, ""}};
                      }),
                      std::function<std::vector<Field>(const Value&)>([](const Value& d) {
                          // Of the four keys sent, "c" is the one that shows up in the fields
                          // checked. The code stays null even though the reply has a "z".
                          auto r = AlipayInfo::responseWithDic(d);
                          return std::vector<Field>{{"signStr", r.signStr, "c"}, {"code", r.code, ""},
                                                    {"mesage", r.mesage, ""}};
                      })})
        expectFields(make(replyWith({"z", "b", "c", "d"})));
    {
        // Inside "data" the key "z" is the telephone entry, not a status. The code must stay null
        // although both levels of this reply have a "z".
        auto r = HelpQQAndTel::responseWithDic(inData(replyWith({"b", "z", "d", "c", "e"})));
        expectFields({{"QQ", r.QQ, "b"}, {"TEL", r.TEL, "z"}, {"mesage", r.mesage, "d"},
                      {"ttbRate", r.ttbRate, "c"}, {"libaoShow", r.libaoShow, "e"}, {"code", r.code, ""}});
    }
    {
        auto r = GameDetail::responseWithDic(inData(replyWith({"z", "b", "e", "f"})));
        expectFields({{"iconURL", r.iconURL, "z"}, {"desc", r.desc, "b"}, {"downLoadURL", r.downLoadURL, "e"},
                      {"gameName", r.gameName, "f"}, {"code", r.code, ""}, {"mesage", r.mesage, ""}});
    }
    {
        // The number is put on "timestamp" because that field, unlike its neighbours, is turned
        // into text. It is therefore left out of expectFields, which would expect the raw 17.
        auto r = WeiXinInfo::responseWithDic(
            inData(replyWith({"appid", "noncestr", "package", "partnerid", "prepayid", "sign", "timestamp"},
                             "timestamp")));
        expectFields({{"appid", r.appid, "appid"}, {"noncestr", r.noncestr, "noncestr"},
                      {"package", r.package, "package"}, {"partnerid", r.partnerid, "partnerid"},
                      {"prepayid", r.prepayid, "prepayid"}, {"sign", r.sign, "sign"}});
        // A number 17 becomes the text "17", and a missing key becomes the text "(null)" rather
        // than an empty string, so code that tests this field for emptiness would not notice the
        // absence.
        EXPECT_EQ(r.timestamp, "17");
        EXPECT_EQ(WeiXinInfo::responseWithDic(inData(Value::dictionary())).timestamp, "(null)");
    }
    {
        // Here "data" is an array and the keys are read from its elements. The outer "z" added by
        // inData must not turn into the code of the whole reply.
        Value elements = Value::array();
        elements.append(replyWith({"z", "b", "paytype", "create_time", "d"}));
        auto r = OrderRecords::responseWithDic(inData(elements));
        // Both assertions must hold before front() is called: the list may be null, and front() on
        // an empty one is undefined.
        ASSERT_TRUE(r.dataArray);
        ASSERT_EQ(r.dataArray->size(), 1u);
        const auto& item = r.dataArray->front();
        expectFields({{"orderID", item.orderID, "z"}, {"amount", item.amount, "b"}, {"Paytype", item.Paytype, "paytype"},
                      {"creatSinceTime", item.creatSinceTime, "create_time"}, {"creatTime", item.creatTime, "d"},
                      {"outer code", r.code, ""}});
    }
    {
        // Three elements go in and two ways come out, because the text in the middle is skipped
        // without leaving an empty slot. The last element has no "b", so its message is null while
        // the way itself is kept.
        Value elements = Value::array();
        elements.append(replyWith({"z", "b"}));
        elements.append(Value("not an object"));
        elements.append(replyWith({"z"}));
        Value dic = replyWith({"code", "msg"});
        dic.set("data", elements);
        auto r = PayWay::responseWithDic(dic);
        expectFields({{"code", r.code, "code"}, {"mesage", r.mesage, "msg"}});
        // The size is asserted first, since the next lines index elements 0 and 1.
        ASSERT_EQ(r.data.size(), 2u);
        expectFields({{"way code", r.data[0].code, "z"}, {"way mesage", r.data[0].mesage, "b"},
                      {"second mesage", r.data[1].mesage, ""}});
    }
}

// The fields read under "data" stay null when the reply has no "data" object,
// though its top level holds the same keys: the top level is never read
// in its place.
TEST(ReplyModels, FieldsUnderDataStayNullWithoutIt) {
    // The keys that the four models look for under "data", all placed at the top level. A fallback
    // to that level would show up as a "v:" text in a field expected to be null.
    const std::vector<std::string> keys = {"content", "status", "id", "b", "z", "d", "c", "e", "f", "appid",
                                           "noncestr", "package", "partnerid", "prepayid", "sign", "timestamp"};
    Value flat = replyWith(keys);
    // Three copies of the flat reply, each then given a "data" of the wrong type: null, text and
    // an empty array. The last case wraps the flat reply in an array, so even the outermost value
    // is no dictionary.
    Value dataNull = replyWith(keys), dataText = replyWith(keys), dataArray = replyWith(keys);
    dataNull.set("data", Value());
    dataText.set("data", Value("v:data"));
    dataArray.set("data", Value::array());
    Value wrapped = Value::array();
    wrapped.append(flat);
    struct Case {
        const char* name;
        Value reply;
    } cases[] = {{"no data", flat}, {"data null", dataNull}, {"data a text", dataText},
                 {"data an array", dataArray}, {"an array reply", wrapped}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto notice = GetNotice::responseWithDic(c.reply);
        auto help = HelpQQAndTel::responseWithDic(c.reply);
        auto game = GameDetail::responseWithDic(c.reply);
        auto wx = WeiXinInfo::responseWithDic(c.reply);
        expectFields({{"content", notice.content, ""}, {"noticeId", notice.noticeId, ""}, {"QQ", help.QQ, ""},
                      {"TEL", help.TEL, ""}, {"help mesage", help.mesage, ""}, {"ttbRate", help.ttbRate, ""},
                      {"libaoShow", help.libaoShow, ""}, {"iconURL", game.iconURL, ""}, {"desc", game.desc, ""},
                      {"downLoadURL", game.downLoadURL, ""}, {"gameName", game.gameName, ""},
                      {"appid", wx.appid, ""}, {"noncestr", wx.noncestr, ""}, {"package", wx.package, ""},
                      {"partnerid", wx.partnerid, ""}, {"prepayid", wx.prepayid, ""}, {"sign", wx.sign, ""}});
        // These two are plain texts rather than values that can be absent, so the lack of "data"
        // shows as "(null)" in them.
        EXPECT_EQ(notice.status, "(null)");
        EXPECT_EQ(wx.timestamp, "(null)");
    }
}

// Text counts as true by its start, once blanks, a sign and leading zeros are passed over: "
// +007" gets to the 7 and is true, "00" runs out of characters and is false. A leading "Y", "y" or
// "t" is true as well, and "no" is false. Numbers are true unless zero.
TEST(ReplyModels, FrzReadsAsFoundationsTruthValue) {
    struct Case {
        const char* name;
        // An empty optional leaves the key out of the reply, while Value() sends a JSON null. They
        // are separate cases that must both read as false.
        std::optional<Value> frz;
        bool required;
    } cases[] = {
        {"\"1\"", Value("1"), true},      {"\"0\"", Value("0"), false},  {"absent", std::nullopt, false},
        {"\"Y\"", Value("Y"), true},      {"\"yes\"", Value("yes"), true}, {"\"no\"", Value("no"), false},
        {"2", Value(int64_t(2)), true},   {"0", Value(int64_t(0)), false}, {"\"-1\"", Value("-1"), true},
        {"\"00\"", Value("00"), false},   {"\"  +007\"", Value("  +007"), true}, {"\"01\"", Value("01"), true},
        {"null", Value(), false},         {"\"t\"", Value("t"), true},    {"\"\"", Value(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Value dic = Value::dictionary();
        if (c.frz) dic.set("frz", *c.frz);
        // Both models take isMustRZ from the same key and have to agree, so the two share one
        // table.
        EXPECT_EQ(LoginResult::responseWithDic(dic).isMustRZ, c.required);
        EXPECT_EQ(rzResult::responseWithDic(dic).isMustRZ, c.required);
    }
}

TEST(ReplyModels, NoticeOrdersPayWaysAndHelp) {
    // Without "data" the three fields differ in how they show it: status becomes the text
    // "(null)", while content and noticeId stay null.
    Value noData = Value::dictionary();
    noData.set("code", Value(int64_t(1)));
    auto notice = GetNotice::responseWithDic(noData);
    EXPECT_EQ(notice.status, "(null)");
    EXPECT_FALSE(notice.content);
    EXPECT_FALSE(notice.noticeId);
    Value data = Value::dictionary();
    data.set("status", Value(int64_t(1)));
    data.set("content", Value());
    EXPECT_EQ(GetNotice::responseWithDic(inData(data)).status, "1");
    EXPECT_EQ(GetNotice::responseWithDic(inData(data)).content, Value()); // the JSON null kept

    // A dictionary where the array should be leaves the list null, whereas an empty array gives a
    // list with no entries. Callers can thus tell a malformed reply from a player without orders.
    EXPECT_FALSE(OrderRecords::responseWithDic(inData(Value::dictionary())).dataArray);
    auto empty = OrderRecords::responseWithDic(inData(Value::array()));
    ASSERT_TRUE(empty.dataArray);
    EXPECT_TRUE(empty.dataArray->empty());

    // This list is not optional, so a "data" of the wrong type and a missing one both end as an
    // empty list and cannot be told apart.
    EXPECT_TRUE(PayWay::responseWithDic(inData(Value("x"))).data.empty());
    EXPECT_TRUE(PayWay::responseWithDic(Value::dictionary()).data.empty());

    Value help = Value::dictionary();
    help.set("z", Value("400-800"));
    auto r = HelpQQAndTel::responseWithDic(inData(help));
    EXPECT_EQ(r.TEL, Value("400-800"));
    EXPECT_FALSE(r.code); // the outer "z" is no status here
}

TEST(TextValues, FoundationReadings) {
    // Integer and floating readings take the longest numeric start of a text by their own rules.
    // For "1.5e2x" the integer stops at the dot and gives 1, while the double takes in the
    // exponent and gives 150. Twenty nines exceed 64 bits and stick at INT64_MAX instead of
    // wrapping, and "nan" reads as 0 in both.
    struct Case {
        Value value;
        int64_t integer;
        double number;
        const char* description;
    } cases[] = {
        {Value("  -12abc"), -12, -12, "  -12abc"},
        {Value("abc"), 0, 0, "abc"},
        {Value("1.5e2x"), 1, 150, "1.5e2x"},
        {Value("99999999999999999999"), INT64_MAX, 1e20, "99999999999999999999"},
        {Value(int64_t(17)), 17, 17, "17"},
        {Value(1.5), 1, 1.5, "1.5"},
        {Value(0.1), 0, 0.1, "0.1"},
        {Value(true), 1, 1, "1"},
        {Value(), 0, 0, "<null>"},
        {Value("nan"), 0, 0, "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(platform::integerValue(c.value), c.integer);
        EXPECT_DOUBLE_EQ(platform::doubleValue(c.value), c.number);
        EXPECT_EQ(platform::description(c.value), c.description);
    }
    // 99999999999 fits in 64 bits but not in 32, so the narrower reading must clamp; plain
    // truncation would give an unrelated number.
    EXPECT_EQ(platform::intValue(Value("99999999999")), INT32_MAX);
    // An absent value reads "(null)", while the JSON null in the table above reads "<null>".
    EXPECT_EQ(platform::description(std::optional<Value>()), "(null)");
    // Equality looks at the kind of value: the text "1" and the number 1 differ even though both
    // have the integer reading 1. Between numbers the storage does not matter, so 1 equals 1.0.
    EXPECT_FALSE(platform::isEqualValue(Value("1"), Value(int64_t(1))));
    EXPECT_TRUE(platform::isEqualValue(Value(int64_t(1)), Value(1.0)));
    EXPECT_TRUE(platform::isEqualValue(Value("a"), Value("a")));
}
