// XMLHttpRequest in game-runtime against headless Chromium's: the same case
// script (xhr-oracle/cases.js) against the same fixture server, outcome by
// outcome. They match except the committed deliberate differences
// (xhr-oracle/differences.json: each with both outcomes and why).
#include "tests/support/Peer.h"
#include "tests/webgl/scenes/ChromiumOracle.h"

#include "engine/foundation/Json.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

// Maps each case name to its outcome. Members that aren't strings are dropped, and text that isn't
// a JSON object gives an empty map, which the test must check for itself.
std::map<std::string, std::string> outcomesOf(const std::string& json) {
    std::map<std::string, std::string> out;
    rapidjson::Document doc;
    if (!engine::parseJson(json, doc, "outcomes") || !doc.IsObject()) return out;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
        if (it->value.IsString()) out[it->name.GetString()] = it->value.GetString();
    return out;
}

} // namespace

TEST(XhrOracle, OutcomesMatchChromiumButTheDeliberateDifferences) {
    if (ChromiumOracle::executable().empty()) GTEST_SKIP() << "chromium is not installed";
    const std::string folder = testsupport::sourceFile("tests/network/xhr-oracle");
    testsupport::Peer server;
    ASSERT_TRUE(server.start(testsupport::httpFixture({"--root", folder})));

    // The runtime, on the folder as its bundle.
    const std::string writable = testsupport::tempPath("xhr-oracle/");
    // The port file has to exist before the runtime starts, as it is how the server's port, known
    // only now, gets into the writable folder.
    ASSERT_EQ(testsupport::shell("mkdir -p " + writable + " && printf " + std::to_string(server.port()) + " > " +
                                 writable + "peer-port").status,
              0);
    testsupport::Spawned runtime = testsupport::spawn({std::string(ENGINE_BINARY_DIR) + "/app/game-runtime", "--bundle",
                                                       folder, "--headless", "--frames", "100000", "--fast",
                                                       "--writable", writable});
    // The outcomes are the rest of the line after the 9-character marker: for "OUTCOMES {}" at 0
    // with its newline at 11, the length is 11 - 0 - 9 = 2.
    size_t at = runtime.out.find("OUTCOMES ");
    ASSERT_NE(at, std::string::npos) << runtime.out;
    std::map<std::string, std::string> ours =
        outcomesOf(runtime.out.substr(at + 9, runtime.out.find('\n', at) - at - 9));
    // Two empty maps would agree in size and skip the loop below, passing without comparing
    // anything.
    ASSERT_FALSE(ours.empty());

    std::string error;
    std::string page = ChromiumOracle::evaluateUrl(server.url("/page.html"), &error);
    ASSERT_TRUE(error.empty()) << error;
    std::map<std::string, std::string> chromium = outcomesOf(page);
    // Equal sizes, together with the lookup of each of our names below, mean both sides ran the
    // same set of cases.
    ASSERT_EQ(chromium.size(), ours.size()) << page;

    rapidjson::Document differences;
    ASSERT_TRUE(engine::parseJson(ChromiumOracle::readFile(folder + "/differences.json"), differences, "differences"));
    for (const auto& [name, outcome] : ours) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(chromium.count(name));
        // A listed case must still give both recorded outcomes, so a difference that disappears
        // fails the test just as a new one does.
        if (differences.HasMember(name.c_str())) {
            const rapidjson::Value& d = differences[name.c_str()];
            EXPECT_EQ(outcome, d["ours"].GetString());
            EXPECT_EQ(chromium[name], d["chromium"].GetString());
        } else {
            EXPECT_EQ(outcome, chromium[name]);
        }
    }
}
