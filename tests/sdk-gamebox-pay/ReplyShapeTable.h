#pragma once
// The reply-shape table's shared part: the oracle of the platform's
// readings (tests/support/PlatformReplyOracle.h, written from the
// platform's protocol alone), its shapes as the fake platform sends them,
// and what the SDK did with one reply, in the oracle's terms.
//
// A row is one reply field in one shape. The SDK's reading is driven through
// the real transport and codec against the fake platform (scripted replies,
// or its own default answers with a member replaced, so that an order or a
// charge is really taken and priced); what it did (the callbacks, what it
// handed on, what it showed) is compared with the oracle, and with the
// class rules every row keeps: a success seen is a success, a charge or an
// order is refused only in the platform's refusal forms (never on a reply
// the client cannot read), each ask is answered once (or not at all where
// the reply calls nothing), and nothing is shown that was not checked.

#include "PayFlowFixture.h"
#include "tests/support/PlatformReplyOracle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace shapetable {

namespace oracle = platform_reply_oracle;
using platform::Value;
using Message = std::optional<std::string>;

// A shape's value as the SDK holds a decoded one; none for "absent".
inline std::optional<Value> valueOf(const oracle::Shape& shape) {
    if (!shape.json) return std::nullopt;
    auto wrapped = Value::fromJson(std::string("[") + shape.json + "]");
    return wrapped ? std::optional<Value>(wrapped->at(0)) : std::nullopt;
}

// The same field for the oracle's readings (a rapidjson value that lives
// as long as this).
struct OracleField {
    rapidjson::Document doc;
    oracle::Field field = nullptr;
    explicit OracleField(const oracle::Shape& shape) {
        doc.Parse(oracle::withField("f", shape).c_str());
        field = oracle::fieldOf(doc, "f");
    }
};

// What the SDK did with one reply.
struct Seen {
    int successes = 0, refusals = 0, unknowns = 0;
    Message message, code;
    bool codeGiven = false; // the failure takes a code
    // The outcome in the oracle's terms, or nullopt when the reply was
    // answered more than once.
    std::optional<oracle::Outcome> outcome() const {
        const int calls = successes + refusals + unknowns;
        if (calls > 1) return std::nullopt;
        if (successes) return oracle::Outcome::Success;
        if (refusals) return oracle::Outcome::Refusal;
        if (unknowns) return oracle::Outcome::Unknown;
        return oracle::Outcome::NoCallback;
    }
    bool answered() const { return successes + refusals + unknowns > 0; }
};

inline const char* nameOf(oracle::Outcome o) {
    switch (o) {
    case oracle::Outcome::Success: return "success";
    case oracle::Outcome::Refusal: return "refusal";
    case oracle::Outcome::Unknown: return "unknown";
    case oracle::Outcome::NoCallback: return "nothing";
    }
    return "?";
}

inline bool movesMoney(const oracle::Reply& r) {
    return r.rule == oracle::Rule::Charge || r.rule == oracle::Rule::Order || r.rule == oracle::Rule::AppResult;
}

// The class rules and the oracle's outcome for one row of a reply's
// deciding field: what the SDK did against what the platform's reading
// says it must do.
inline void expectAsTheOracle(const oracle::Reply& reply, const oracle::Expected& expected, const Seen& seen,
                              bool clean) {
    const auto outcome = seen.outcome();
    ASSERT_TRUE(outcome) << "answered " << seen.successes + seen.refusals + seen.unknowns << " times";
    EXPECT_EQ(nameOf(*outcome), std::string(nameOf(expected.outcome))) << expected.why;
    if (movesMoney(reply) && !clean) EXPECT_NE(*outcome, oracle::Outcome::Refusal) << "refused on a reply it cannot read";
    if (*outcome == oracle::Outcome::Refusal && expected.outcome == oracle::Outcome::Refusal && seen.codeGiven)
        EXPECT_EQ(seen.code, expected.code);
}

// Counts rows, for the table's own check that it ran them all.
inline size_t& rowsRun() {
    static size_t rows = 0;
    return rows;
}

} // namespace shapetable
