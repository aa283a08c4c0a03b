// The SDKs' values and their JSON: insertion order kept, the top level an
// object or an array, and what JSON cannot hold refused.

#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using platform::Value;

TEST(FoundationValue, DictionariesKeepTheirKeysInInsertionOrder) {
    Value request;
    request.set("z", "last first");
    request.set("a", 1);
    request.set("m", Value::Array{Value(true), Value(), Value(2.5)});
    request.set("z", "replaced in place");
    EXPECT_EQ(request.toJson(), R"({"z":"replaced in place","a":1,"m":[true,null,2.5]})");
    EXPECT_TRUE(request.remove("a"));
    EXPECT_FALSE(request.has("a"));
    EXPECT_EQ(request.get("missing").type(), Value::Type::Null);
    auto back = Value::fromJson(request.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, request);
}

TEST(FoundationValue, ReadsRepliesOfEveryType) {
    auto reply = Value::fromJson(R"({"code":0,"msg":"成功","data":{"id":9007199254740993,"rate":0.5,"list":[],"ok":false,"none":null}})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->get("code").asInteger(-1), 0);
    EXPECT_EQ(reply->get("msg").asText(), "成功");
    const Value& data = reply->get("data");
    EXPECT_EQ(data.get("id").asInteger(), 9007199254740993LL); // integers stay exact
    EXPECT_DOUBLE_EQ(data.get("rate").asDouble(), 0.5);
    EXPECT_EQ(data.get("list").type(), Value::Type::Array);
    EXPECT_FALSE(data.get("ok").asBool(true));
    EXPECT_TRUE(data.get("none").isNull());
    EXPECT_EQ(data.entries().front().first, "id");
    // Readings of another type give the fallback.
    EXPECT_EQ(reply->get("msg").asInteger(7), 7);
    EXPECT_EQ(reply->get("code").asText(), "");
}

TEST(FoundationValue, RefusesWhatJsonCannotHold) {
    struct Case {
        const char* text;
        bool reads;
    };
    const Case cases[] = {
        {R"({"a":1})", true},
        {"[1,2]", true},
        {"42", false},              // top level neither object nor array
        {R"("text")", false},
        {R"({"a":NaN})", false},
        {R"({"a":1e400})", false},  // not finite
        {"{\"a\":\"\xff\"}", false}, // not UTF-8
        {"{\"a\":\"\xed\xa0\x80\"}", false}, // a surrogate written as UTF-8
        {"{\"a\":\"\\ud800\"}", false},      // a lone surrogate escaped
        {R"({"a":1} x)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Value::fromJson(c.text).has_value(), c.reads) << c.text;
    EXPECT_FALSE(Value::fromJson(std::string(600, '[') + std::string(600, ']')).has_value()); // too deep

    Value bad;
    bad.set("n", std::nan(""));
    EXPECT_EQ(bad.toJson(), "");
    Value text;
    text.set("t", std::string("\xc0\xaf")); // an overlong form
    EXPECT_EQ(text.toJson(), "");
}

// A dictionary keeps its keys' first order through overwrites and removals,
// also with many keys (the key index; bench gamebox_codec_decode_size shows
// the growth).
TEST(Value, DictionaryOrderSurvivesOverwriteAndRemove)
{
    platform::Value dic = platform::Value::dictionary();
    dic.set("a", platform::Value(1));
    dic.set("b", platform::Value(2));
    dic.set("c", platform::Value(3));
    dic.set("a", platform::Value(4));
    EXPECT_TRUE(dic.remove("b"));
    EXPECT_FALSE(dic.remove("b"));
    dic.set("b", platform::Value(5));
    EXPECT_EQ(dic.toJson(), "{\"a\":4,\"c\":3,\"b\":5}");
    EXPECT_EQ(dic.get("c"), platform::Value(3));

    std::string json = "{";
    for (int i = 0; i < 5000; ++i) json += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    json += "}";
    auto big = platform::Value::fromJson(json);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->entries().size(), 5000u);
    EXPECT_EQ(big->get("k4999"), platform::Value(int64_t(4999)));
}
