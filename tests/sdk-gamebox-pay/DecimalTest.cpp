// The pay centre's decimal arithmetic and coin amounts against an oracle
// written apart from them (price_oracle.py: Python's decimal module and an
// exact single-precision emulation), over the issue's cases and a sweep;
// the sweep's vouchers are chosen in the pay centre's own chooser.

#include "PayCentreFixture.h"
#include "platform/foundation/Value.h"
#include "sdk/gamebox/pay/Decimal.h"
#include "tests/support/Peer.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

using platform::Value;
using namespace sdk::gamebox;

namespace {

// Runs the oracle over `lines`; one JSON object per line back.
std::vector<Value> oracle(const std::string& lines) {
    // mkstemp writes the unique name into this array in place, so it has to be a writable char
    // array; the same name then feeds the redirect and the removal.
    char path[] = "/tmp/price_oracle_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    ::write(fd, lines.data(), lines.size());
    ::close(fd);
    auto run = testsupport::shell("/usr/bin/python3 " + testsupport::sourceFile("tests/sdk-gamebox-pay/price_oracle.py") +
                                  " < " + path);
    // The file goes before the status is looked at, so a failing run leaves nothing behind in
    // /tmp. The checks here are EXPECT because a function that returns a value cannot use ASSERT.
    std::remove(path);
    EXPECT_EQ(run.status, 0);
    std::vector<Value> out;
    std::istringstream in(run.out);
    // A line that is not JSON is skipped, which would shift every later answer by one place;
    // callers therefore compare the number of answers with the number of questions.
    for (std::string line; std::getline(in, line);)
        if (auto v = Value::fromJson(line)) out.push_back(*v);
    return out;
}

// What the pay centre shows for an amount and a reply's discount text.
struct Shown {
    std::string price, discount;
    int coins;
};
// Takes the discount through a float and back to text before multiplying. For "6.00" and "0.95"
// the factor text is "0.950000", the price "5.7", the label 9.5 and the coins 57.
Shown shown(const std::string& amount, const std::string& replyDiscount) {
    float discount = std::strtof(replyDiscount.c_str(), nullptr);
    // strtof gives 0 for "0" and for text without a number, and both then mean full price: "6.00"
    // at "0" stays "6" with a label of 10.0.
    if (discount == 0) discount = 1.0f;
    char factor[64], label[64];
    // Six decimals round away the float's binary error: 0.95f is really 0.94999998..., which would
    // otherwise leak into the product.
    std::snprintf(factor, sizeof factor, "%f", discount);
    std::snprintf(label, sizeof label, "（%.1f折）", discount * 10);
    std::string price = calculateMoney(amount, factor, "*");
    // Coins are counted from the discounted price, not from the amount: 1.99 at 0.33 is 0.6567,
    // cut to "0.65", and 6.5 coins round up to 7.
    return {price, label, coinAmount(price)};
}

// A fake platform for the sweep's pay centres; the other cases need none.
class PayDecimal : public paytest::PayCentreFixture {
protected:
    // The callbacks of each centre keep a reference to this, so it lives in the fixture and
    // outlasts centres that end after the test body.
    paytest::Outcome outcome_;
};

} // namespace

TEST_F(PayDecimal, IssueCasesMatchTheOracle) {
    struct Case {
        const char* amount;
        const char* discount;
        const char* price;
        const char* label;
        int coins;
    } cases[] = {
        {"6.00", "0.95", "5.7", "（9.5折）", 57},
        {"6.00", "0", "6", "（10.0折）", 60},
        {"1.99", "0.33", "0.65", "（3.3折）", 7},
        {"100.00", "1.0", "100", "（10.0折）", 1000}, // whole multiples of ten keep their zeros
        {"60", "0.5", "30", "（5.0折）", 300},
    };
    std::string lines;
    for (const auto& c : cases) lines += std::string(c.amount) + " " + c.discount + "\n";
    auto expected = oracle(lines);
    // Must stop the test on a mismatch, since the loop indexes the answers by case number.
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].amount) + " at " + cases[i].discount);
        Shown s = shown(cases[i].amount, cases[i].discount);
        EXPECT_EQ(s.price, cases[i].price);
        EXPECT_EQ(s.discount, cases[i].label);
        EXPECT_EQ(s.coins, cases[i].coins);
        EXPECT_EQ(Value(s.price), expected[i].get("price"));
        EXPECT_EQ(Value(s.discount), expected[i].get("shown"));
        EXPECT_EQ(Value(int64_t(s.coins)), expected[i].get("coins"));
    }
}

TEST_F(PayDecimal, CoinAmountsAreSinglePrecision) {
    // Double precision would give 2, 4 and 12.
    EXPECT_EQ(coinAmount("0.10"), 1);
    EXPECT_EQ(coinAmount("0.30"), 3);
    EXPECT_EQ(coinAmount("1.10"), 11);
    // Every two-place amount up to 100000.00 comes out as its exact ceiling,
    // as the clients' single-precision rule gives it.
    char text[32];
    for (long cents = 0; cents <= 10000000; ++cents) {
        std::snprintf(text, sizeof text, "%ld.%02ld", cents / 100, cents % 100);
        // Ten cents make one coin and a started coin counts whole: 110 cents give 119 / 10 = 11,
        // and 199 cents give 208 / 10 = 20.
        long exact = (cents + 9) / 10;
        // A plain comparison that stops at the first wrong amount; a broken rule would otherwise
        // log a failure for a large part of ten million amounts.
        if (coinAmount(text) != exact) {
            ADD_FAILURE() << text << " gives " << coinAmount(text) << ", not " << exact;
            break;
        }
    }
}

// Above 100000.00 single precision drops digits (16777217 would give
// 167772160 coins); the pay centre computes the ceiling exactly.
TEST_F(PayDecimal, CoinAmountsAboveTheSinglePrecisionRangeAreExact) {
    // The order matters, because the "single" check below reads the answer for the first entry.
    // "10000.0001" lies under the limit but has four decimals, which the two-place loop above
    // never tries.
    const char* amounts[] = {"16777217", "104857.92", "99999999.99", "12345678.1234", "10000.0001", "100000.00"};
    std::string lines;
    for (auto a : amounts) lines += std::string("coins ") + a + "\n";
    auto expected = oracle(lines);
    ASSERT_EQ(expected.size(), std::size(amounts));
    for (size_t i = 0; i < std::size(amounts); ++i) {
        SCOPED_TRACE(amounts[i]);
        EXPECT_EQ(Value(int64_t(coinAmount(amounts[i]))), expected[i].get("coins"));
    }
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold; it becomes 16777216, and
    // ten times that is ten coins short.
    EXPECT_EQ(coinAmount("16777217"), 167772170);
    EXPECT_EQ(expected[0].get("single"), Value(int64_t(167772160))) << "the fault the exact rule avoids";
    // Ten times the amount is 999999999.999, so the ceiling carries through every digit and still
    // fits an int.
    EXPECT_EQ(coinAmount("99999999.9999"), 1000000000);
    EXPECT_EQ(coinAmount(""), 0);
    // Text after the number spoils the whole amount; the leading "3.00" is not read as 30 coins.
    EXPECT_EQ(coinAmount("3.00元"), 0);
}

TEST_F(PayDecimal, SweepOfPricesVouchersAndCoinsAgreesWithTheOracle) {
    ASSERT_TRUE(startServer());
    std::vector<std::pair<std::string, std::string>> prices;
    const char* discounts[] = {"0.95", "0.9", "0.33", "0.88", "0.5", "0.01", "0.999", "1", "0.07", "0.66"};
    const char* amounts[] = {"0.01", "0.1", "1", "1.99", "6.00", "12.34", "30", "98", "328.00", "648",
                             "999.99", "1234.5678", "12345678.1234", "5.", ".5"};
    std::string lines;
    for (auto a : amounts)
        for (auto d : discounts) lines += std::string(a) + " " + d + "\n";
    const char* coupons[] = {"3", "5", "0.5", "10", "6.00", "100"};
    // The amount is the outer loop, so the six vouchers of one amount follow each other and share
    // one centre; with the loops swapped, nearly every line would open a new centre.
    for (auto a : amounts)
        for (auto c : coupons) lines += std::string("voucher ") + a + " " + c + " 0.9\n";
    // A step of 7 shares no factor with 100, so every cents ending from 00 to 99 turns up in the
    // range.
    for (int cents = 1; cents <= 20000; cents += 7) {
        char t[32];
        std::snprintf(t, sizeof t, "coins %d.%02d\n", cents / 100, cents % 100);
        lines += t;
    }
    auto expected = oracle(lines);
    // The vouchers, offered for any amount, and the centre of the amount
    // whose vouchers are chosen now (coins selected, so the label reads them).
    std::string offered = R"([{"repeat": true, "body": {"code": "1", "data": [)";
    // Voucher ids run from 1 while rows run from 0, both in the order of coupons; choose relies on
    // that order to find the row.
    for (size_t c = 0; c < std::size(coupons); ++c)
        offered += std::string(c ? ", " : "") + R"({"cid": ")" + std::to_string(c + 1) +
                   R"(", "coupon_name": "券", "pay_money": "0", "coupon_money": ")" + coupons[c] +
                   R"(", "av_time": "x", "av": "1", "gid": "0"})";
    script("pay/getcoupons", offered + "]}}]");
    std::shared_ptr<OVNewPayVC> centre;
    std::string centreAmount;
    // Puts the voucher on a centre of the given amount and returns true once the chooser has gone.
    // It opens a new centre only when the amount changes.
    auto choose = [&](const std::string& amount, const std::string& coupon) {
        if (amount != centreAmount) {
            // The old centre has to be closed and gone first, because a payment asked while
            // another is open is refused.
            if (centre) centre->closePayCentre();
            driver_.advance(1);
            centre = openWith(amount, paytest::ways(R"([{"z": "1"}, {"z": "4"}])", "\"0.9\""), outcome_);
            centreAmount = amount;
            if (!centre || !tapRow(*centre, 3)) return false;
        }
        if (!centre) return false;
        auto chooser = openChooser(*centre, "", std::size(coupons));
        // The comparison is by text, as coupon is a std::string, so "6.00" finds row 4.
        int row = int(std::find(std::begin(coupons), std::end(coupons), coupon) - std::begin(coupons));
        if (!chooser || !chooseRow(*chooser, row)) return false;
        driver_.advance(1);
        return centre->presentedViewController() == nullptr;
    };
    std::istringstream in(lines);
    size_t i = 0;
    // Lines are read back in the order they were sent, so i pairs each with its answer.
    for (std::string line; std::getline(in, line); ++i) {
        ASSERT_LT(i, expected.size());
        std::istringstream words(line);
        std::string first, second, third, fourth;
        words >> first >> second >> third >> fourth;
        SCOPED_TRACE(line);
        const Value& want = expected[i];
        if (first == "coins") {
            EXPECT_EQ(Value(int64_t(coinAmount(second))), want.get("coins"));
        } else if (first == "voucher") {
            // The centre was opened with the discount "0.9", so an answer computed for another one
            // could not be compared with it.
            ASSERT_EQ(fourth, "0.9");
            ASSERT_TRUE(choose(second, third));
            EXPECT_EQ(centre->order().djqMoney, std::optional<std::string>(want.get("djqMoney").asText()));
            EXPECT_EQ(centre->order().realMoney, std::optional<std::string>(want.get("realMoney").asText()));
            EXPECT_EQ(centre->realMoneyL()->text(), platform::description(want.get("coins")) + "平台币");
        } else {
            Shown s = shown(first, second);
            EXPECT_EQ(Value(s.price), want.get("price"));
            EXPECT_EQ(Value(s.discount), want.get("shown"));
            EXPECT_EQ(Value(int64_t(s.coins)), want.get("coins"));
        }
    }
    // Too few answers stop the loop above; this catches too many.
    EXPECT_EQ(i, expected.size());
}

TEST_F(PayDecimal, ParseAndText) {
    struct Case {
        const char* text;
        const char* plain; // nullptr: refused
    } cases[] = {
        {"6.00", "6"}, {"5.70", "5.7"}, {"0", "0"}, {"0.00", "0"}, {".5", "0.5"}, {"5.", "5"}, {"-0.50", "-0.5"},
        {"100", "100"}, {"", nullptr}, {".", nullptr}, {"1.2.3", nullptr}, {"abc", nullptr}, {"1e3", nullptr},
        {"-", nullptr}, {"99999999999999999999", nullptr}, {"9223372036854775807", "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = Decimal::parse(c.text);
        // Stopping here keeps a refused text's null plain out of the comparison below. The table's
        // largest accepted value is 2^63 - 1; a twenty-digit number is refused, not wrapped.
        ASSERT_EQ(d.has_value(), c.plain != nullptr);
        if (d) EXPECT_EQ(d->text(), c.plain);
    }
    EXPECT_EQ(calculateMoney("1.2.3", "0.9", "*"), "");
    EXPECT_EQ(calculateMoney("6", "0.9", "/"), "");
    // A refused operand, an operator it does not take and a product that overflows all give the
    // empty text.
    EXPECT_EQ(calculateMoney("9223372036854775807", "10", "*"), "");
    // Subtraction may go below zero here; the "0" a centre shows for a voucher above the amount is
    // not made by this function.
    EXPECT_EQ(calculateMoney("3", "6.00", "-"), "-3");
}
