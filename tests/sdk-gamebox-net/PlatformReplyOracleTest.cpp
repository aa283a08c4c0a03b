// Pins the reply oracle's readings to the platform's own examples, so the
// tables the SDK's tests are held to say what the platform's client does.
#include "tests/support/PlatformReplyOracle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oracle = platform_reply_oracle;
using oracle::Outcome;

namespace {

// A field holding `json`, or absent for nullptr; the document keeps it alive.
struct Parsed {
  // The field points into this document, so a Parsed must live as long as its field is used. A
  // temporary passed straight into a call lasts until the end of that full expression, which is
  // enough.
  rapidjson::Document doc;
  oracle::Field field = nullptr;
  // Keeps two cases apart: nullptr gives {} and so no field at all, while the text "null" gives
  // {"f":null}, a field that is present and holds null.
  explicit Parsed(const char* json) {
    const std::string text = json ? std::string("{\"f\":") + json + "}" : std::string("{}");
    // This form of Parse copies the strings into the document, so the local text may go away
    // afterwards.
    doc.Parse(text.c_str());
    field = oracle::fieldOf(doc, "f");
  }
};

class ReplyFieldShape : public testing::TestWithParam<oracle::Shape> {};

// Holds every shape in the table to its own columns: its text, its integer, and whether it reads
// cleanly.
TEST_P(ReplyFieldShape, ReadsAsDecided) {
  const oracle::Shape& s = GetParam();
  rapidjson::Document d;
  d.Parse(oracle::withField("f", s).c_str());
  // Stops before a document that failed to parse is read, and prints the JSON that was built.
  ASSERT_FALSE(d.HasParseError()) << oracle::withField("f", s);
  const oracle::Field v = oracle::fieldOf(d, "f");
  EXPECT_EQ(v == nullptr, s.json == nullptr);

  const auto text = oracle::textOf(v);
  // A null text column means that the shape must give no text, which differs from giving an empty
  // one.
  if (s.text) {
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, s.text);
  } else {
    // The dereference is evaluated only when the check fails, that is, when there is a text to
    // print.
    EXPECT_FALSE(text.has_value()) << *text;
  }
  // Checked for unclean shapes too: asInteger gives a number for every shape, so only readsCleanly
  // tells whether that number may be relied on.
  EXPECT_EQ(oracle::asInteger(v), s.asInteger);
  EXPECT_EQ(oracle::readsCleanly(v), s.clean);
  // The strict reading is compared only where the shape is clean; there it must agree with the
  // lenient one.
  if (s.clean) {
    EXPECT_EQ(oracle::cleanInteger(v), s.asInteger);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReplyFieldShape, testing::ValuesIn(oracle::kShapes),
                         [](const testing::TestParamInfo<oracle::Shape>& info) {
                           // GoogleTest needs these names to be unique and free of spaces and
                           // punctuation, so a new shape's name has to keep to that.
                           return std::string(info.param.name);
                         });

// Reading stops at the first character that is not a digit, so "12abc" gives 12, and "-" without
// digits gives 0. A number too long for 64 bits stops at the nearest limit instead of wrapping
// round.
TEST(PlatformReplyOracle, IntegerValuesOfTextsReadTheLeadingDigits) {
  struct Case {
    const char* text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"1310", 1310},  // a channel id
      {"1200", 1200},
      {"4000", 4000},  // the payment app's status
      {"-9", -9},      // the floating menu's logout code
      {"3", 3},
      {"501", 501},
      {"abc", 0},      // no digits: 0
      {"", 0},
      {"12abc", 12},
      {"-", 0},
      {"99999999999999999999", oracle::kInt64Max},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(oracle::asIntegerText(c.text), c.value) << c.text;
}

// Two comparisons that must not be mixed up: equals() also accepts the numbers 1 and 1.0 for "1",
// while isText() accepts only a JSON string. Replies that insist on text, such as the login,
// depend on the difference.
TEST(PlatformReplyOracle, ANumberFlagReadsByItsTextExceptWhereOnlyTheTextCounts) {
  const Parsed number("1"), text(R"("1")"), fraction("1.0");
  EXPECT_TRUE(oracle::equals(number.field, "1"));
  EXPECT_TRUE(oracle::equals(fraction.field, "1"));
  EXPECT_TRUE(oracle::equals(text.field, "1"));
  EXPECT_FALSE(oracle::isText(number.field, "1"));
  EXPECT_TRUE(oracle::isText(text.field, "1"));
}

// One reply, the flag it carries, and how the call must end. The code is the one told to the
// caller and need not be the flag: a web order with flag 0 is refused with "3", a coin charge with
// flag 2 with "2".
struct OutcomeCase {
  const char* reply;
  const char* json;  // nullptr: absent
  Outcome outcome;
  const char* code;  // nullptr: none
};

// The platform's examples, and the issue's cases, as the client must end them.
const OutcomeCase kOutcomeCases[] = {
    {"web_pay_order", "1", Outcome::Success, nullptr},
    {"web_pay_order", R"("1")", Outcome::Success, nullptr},
    {"web_pay_order", "11", Outcome::Success, nullptr},  // nothing left to pay
    {"web_pay_order", R"(" 11")", Outcome::Success, nullptr},
    {"web_pay_order", "0", Outcome::Refusal, "3"},
    {"web_pay_order", "true", Outcome::Unknown, nullptr},
    {"wechat_pay_order", "11", Outcome::Success, nullptr},
    {"alipay_app_order", R"("<b>1</b>")", Outcome::Unknown, nullptr},
    {"alipay_app_order", "4294967297", Outcome::Refusal, "3"},  // not 1, however it is cut
    {"coin_charge", "2", Outcome::Refusal, "2"},
    {"coin_charge", R"("-5")", Outcome::Refusal, "-5"},
    {"coin_charge", "501", Outcome::Refusal, "501"},
    {"coin_charge", nullptr, Outcome::Unknown, nullptr},
    {"coin_charge", "18446744073709551617", Outcome::Unknown, nullptr},
    {"voucher_balance_charge", R"("")", Outcome::Unknown, nullptr},
    {"voucher_balance_charge", "[1]", Outcome::Unknown, nullptr},
    {"result_poll", R"("1")", Outcome::Success, nullptr},
    {"result_poll", "1", Outcome::Success, nullptr},
    {"result_poll", R"("01")", Outcome::NoCallback, nullptr},
    {"result_poll", "0", Outcome::NoCallback, nullptr},
    {"app_pay_result", R"("9000")", Outcome::Success, nullptr},
    {"app_pay_result", R"("6001")", Outcome::Refusal, "1"},
    {"app_pay_result", R"("4000")", Outcome::Refusal, "1"},
    {"app_pay_result", R"("abc")", Outcome::Unknown, nullptr},  // not numeric: not known
    {"app_pay_result", R"("8000")", Outcome::Unknown, nullptr},  // processing: the poll decides
    {"app_pay_result", R"("6004")", Outcome::Unknown, nullptr},
    {"app_pay_result", R"("04000")", Outcome::Unknown, nullptr},
    {"app_pay_result", nullptr, Outcome::Unknown, nullptr},
    {"login", R"("1")", Outcome::Success, nullptr},
    {"login", R"("0")", Outcome::Refusal, "0"},
    {"login", "1", Outcome::Refusal, "1"},  // a number is no login
    {"login", nullptr, Outcome::Refusal, nullptr},
    {"register", R"("0")", Outcome::Refusal, "-8"},
    {"sub_accounts", "1", Outcome::NoCallback, nullptr},
    {"sub_accounts", R"("1")", Outcome::Success, nullptr},
    {"add_sub_account", "1", Outcome::Success, nullptr},
    {"notice", R"("0")", Outcome::Refusal, "0"},
    {"speed_overlay", R"("1")", Outcome::Success, nullptr},
    {"speed_overlay", R"("0")", Outcome::NoCallback, nullptr},
    {"speed_overlay", nullptr, Outcome::NoCallback, nullptr},
    {"role_upload", "1", Outcome::Success, nullptr},  // text or number
    {"vouchers", "1", Outcome::Success, nullptr},
    {"vouchers", R"("2")", Outcome::NoCallback, nullptr},
    {"pay_ways", "1", Outcome::Success, nullptr},
    {"pay_ways", R"("0")", Outcome::Refusal, nullptr},
    {"logout", "[]", Outcome::Success, nullptr},
};

TEST(PlatformReplyOracle, RepliesEndAsThePlatformsExamplesSay) {
  for (const auto& c : kOutcomeCases) {
    // An absent flag is a null pointer, which std::string must not be given, so the trace says
    // "absent" instead.
    SCOPED_TRACE(std::string(c.reply) + " " + (c.json ? c.json : "absent"));
    const oracle::Reply* r = oracle::reply(c.reply);
    // The lookup by name gives null for a name it does not know; a misspelt row ends the test
    // here, before the pointer is dereferenced.
    ASSERT_NE(r, nullptr);
    const Parsed p(c.json);
    const auto e = oracle::expect(*r, p.field);
    EXPECT_EQ(e.outcome, c.outcome);
    // A row without a code demands that there is none, so an unexpected code fails as well.
    if (c.code) {
      EXPECT_EQ(e.code, std::optional<std::string>(c.code));
    } else {
      EXPECT_EQ(e.code, std::nullopt);
    }
  }
}

// A coin or voucher-balance charge the platform took, whatever form spelled
// its "z", is never told as a refusal, so no retry is charged again.
TEST(PlatformReplyOracle, ATakenChargeIsNeverARefusal) {
  for (const char* name : {"coin_charge", "voucher_balance_charge"}) {
    // Five spellings of the value 1. The result poll is stricter with the same input: there "01"
    // leads to no callback at all, because no charge hangs on that reading.
    for (const char* json : {"1.0", R"("1.0")", R"(" 1")", R"("01")", R"("+1")"}) {
      const Parsed p(json);
      EXPECT_EQ(oracle::expect(*oracle::reply(name), p.field).outcome, Outcome::Success) << name << " " << json;
    }
    const Parsed flag("true");  // no digits: not a success, and not a refusal either
    EXPECT_EQ(oracle::expect(*oracle::reply(name), flag.field).outcome, Outcome::Unknown) << name;
  }
}

// Over every reply and every shape: where money moves, a value the client
// cannot read is never a refusal; elsewhere nothing is "unknown".
TEST(PlatformReplyOracle, EveryReplyEveryShapeKeepsTheClassRules) {
  // Counts the pairs actually checked. A later change that skips some of them would make the total
  // at the end fall short.
  std::size_t rows = 0;
  for (const auto& r : oracle::kReplies) {
    for (const auto& s : oracle::kShapes) {
      SCOPED_TRACE(std::string(r.name) + " " + std::string(s.name));
      const auto e = oracle::expect(r, s);
      // The three rules under which a wrong "refused" could lead to a second payment. A new rule
      // that moves money has to be added here, or the check below would forbid it the unknown
      // outcome.
      const bool money = r.rule == oracle::Rule::Charge || r.rule == oracle::Rule::Order ||
                         r.rule == oracle::Rule::AppResult;
      // Only refusal is ruled out, because an unclean value may still end in something other than
      // unknown.
      if (money && !s.clean) {
        EXPECT_NE(e.outcome, Outcome::Refusal);
      }
      if (!money) {
        EXPECT_NE(e.outcome, Outcome::Unknown);
      }
      // The text "1" means success everywhere except in the payment app's result, where success is
      // "9000". The null test comes first because a string_view must not be made from a null
      // pointer.
      if (s.json && std::string_view(s.json) == R"("1")" && r.rule != oracle::Rule::AppResult) {
        EXPECT_EQ(e.outcome, Outcome::Success);
      }
      ++rows;
    }
  }
  EXPECT_EQ(rows, oracle::kReplies.size() * oracle::kShapes.size());
}

// What counts is whether the request may have reached the platform. A charge that was never sent
// is a refusal with code "501"; once it was sent, a lost or unreadable reply leaves its outcome
// unknown.
TEST(PlatformReplyOracle, ARequestWithoutAReadableReply) {
  const oracle::Reply& coins = *oracle::reply("coin_charge");
  EXPECT_EQ(oracle::expectWithout(coins, oracle::Delivery::NotSent).outcome, Outcome::Refusal);
  EXPECT_EQ(oracle::expectWithout(coins, oracle::Delivery::NotSent).code, std::optional<std::string>("501"));
  EXPECT_EQ(oracle::expectWithout(coins, oracle::Delivery::LostReply).outcome, Outcome::Unknown);
  EXPECT_EQ(oracle::expectWithout(coins, oracle::Delivery::Undecodable).outcome, Outcome::Unknown);

  const oracle::Reply& order = *oracle::reply("wechat_pay_order");
  EXPECT_EQ(oracle::expectWithout(order, oracle::Delivery::Undecodable).outcome, Outcome::Unknown);

  // A login moves no money, so a lost or unreadable reply may simply be told as a failure, with
  // the same code "501".
  const oracle::Reply& login = *oracle::reply("login");
  EXPECT_EQ(oracle::expectWithout(login, oracle::Delivery::LostReply).outcome, Outcome::Refusal);
  EXPECT_EQ(oracle::expectWithout(login, oracle::Delivery::LostReply).code, std::optional<std::string>("501"));
  EXPECT_EQ(oracle::expectWithout(login, oracle::Delivery::Undecodable).outcome, Outcome::Refusal);
  EXPECT_EQ(oracle::expectWithout(login, oracle::Delivery::Undecodable).code, std::optional<std::string>("501"));
}

// Text is shown only if the field is a JSON string, and it is passed on as it stands: the markup
// in "<b>1</b>" is kept, not stripped.
TEST(PlatformReplyOracle, OnlyCheckedTextIsShown) {
  EXPECT_EQ(oracle::shownText(Parsed(R"("<b>1</b>")").field), std::optional<std::string>("<b>1</b>"));
  EXPECT_EQ(oracle::shownText(Parsed(R"("余额不足")").field), std::optional<std::string>("余额不足"));
  // The cast gives the list one element type; a bare nullptr beside string literals would not let
  // the compiler deduce it.
  for (const char* json : {static_cast<const char*>(nullptr), "null", "5", "true", "[\"x\"]", "{}"})
    EXPECT_EQ(oracle::shownText(Parsed(json).field), std::nullopt) << (json ? json : "absent");

  // An amount may be text or a number, whole or with a fraction, and zero counts as one.
  for (const char* json : {R"("6.00")", R"("57")", R"("0")", "57", "5.7", "0"})
    EXPECT_TRUE(oracle::readsAsAmount(Parsed(json).field)) << json;
  // Text must be plain digits with at most one point and digits on both sides of it, so "5." and
  // ".5" both fail. A sign or a leading space is enough to refuse it.
  for (const char* json : {R"("-5")", R"("abc")", R"("inf")", R"("")", R"(" 5")", R"("5.")", R"(".5")",
                           R"("1.2.3")", "-5", "null", "true", "[1]"})
    EXPECT_FALSE(oracle::readsAsAmount(Parsed(json).field)) << json;
}

// Leading spaces and zeros are skipped and the next character decides: "01" and " 2" are true
// through the 1 and the 2, "yes" through its y, "no" is false. A text with nothing left, such as
// "0" or "", is false, and so are null and an array.
TEST(PlatformReplyOracle, LoginFlagsReadTheirFirstSignificantCharacter) {
  struct Case {
    const char* json;
    bool value;
  };
  const Case cases[] = {{R"("1")", true}, {R"("0")", false}, {nullptr, false}, {R"("Y")", true},
                        {R"("yes")", true}, {R"("t")", true}, {R"("no")", false}, {R"("01")", true},
                        {R"(" 2")", true}, {R"("")", false}, {"2", true}, {"0", false},
                        {"true", true}, {"false", false}, {"null", false}, {"[1]", false}};
  for (const auto& c : cases) EXPECT_EQ(oracle::asFlag(Parsed(c.json).field), c.value) << (c.json ? c.json : "absent");
}

// The channel road: 0 is the game's success, -400 and -401 its failure, any
// other recharge result reaches nobody; so the unknown outcome is never a
// failure there.
TEST(PlatformReplyOracle, TheChannelRoadNeverTellsTheUnknownAsAFailure) {
  // The answer is what the game is told: 0 for success, 1 for failure, and no value when it hears
  // nothing.
  EXPECT_EQ(oracle::gameHears(0), 0);
  EXPECT_EQ(oracle::gameHears(-400), 1);
  EXPECT_EQ(oracle::gameHears(-401), 1);
  EXPECT_EQ(oracle::gameHears(5), std::nullopt);
  EXPECT_EQ(oracle::gameHears(-31), std::nullopt);

  EXPECT_TRUE(oracle::rechargeResultAllowed(Outcome::Success, 0));
  EXPECT_TRUE(oracle::rechargeResultAllowed(Outcome::Refusal, -400));
  EXPECT_TRUE(oracle::rechargeResultAllowed(Outcome::Refusal, -401));
  EXPECT_FALSE(oracle::rechargeResultAllowed(Outcome::Refusal, 0));
  // For an unknown outcome all three results that reach the game are forbidden, success included,
  // since either answer would claim something that is not known.
  for (std::int64_t told : {0, -400, -401}) EXPECT_FALSE(oracle::rechargeResultAllowed(Outcome::Unknown, told));
  // Results beside the reserved ones, such as -402 next to -401 and -1 and 1 around 0. Each is
  // allowed for an unknown outcome exactly because the game hears nothing of it.
  for (std::int64_t result : {-402, -31, -1, 1, 5}) {
    EXPECT_TRUE(oracle::rechargeResultAllowed(Outcome::Unknown, result));
    EXPECT_EQ(oracle::gameHears(result), std::nullopt);
  }
}

}  // namespace
