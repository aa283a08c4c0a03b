// The SDK service bases: empty by default, read from sdk-settings.json,
// overridden by the environment, and refused when of the wrong shape.

#include "sdk/net/Endpoints.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using sdk::net::Endpoints;

TEST(SdkEndpoints, EmptyByDefaultFileThenEnvironmentAndShapesChecked) {
    std::string bundle = testsupport::tempPath("endpoints_bundle");
    std::filesystem::create_directories(bundle);
    Endpoints::reload(bundle);
    EXPECT_TRUE(Endpoints::current().gameboxWebHost.empty());
    EXPECT_EQ(Endpoints::current().gameboxApiBase(), "");

    std::ofstream(bundle + "/sdk-settings.json") << R"({
        "GAMEBOX_WEB_HOST": "https://web.example.com/",
        "SDK_STATS_BASE": "http://203.0.113.9/stats",
        "SDK_CHARGE_BASE": "https://pay.example.invalid",
        "GAMEBOX_HELP_ACCOUNTS": "800123,800456",
        "SDK_IPCHECK_BASE": "https://user:secret@check.example.com/"
    })";
    setenv("GAMEBOX_HELP_HOST", "http://127.0.0.1:9/help", 1);
    Endpoints::reload(bundle);
    const Endpoints& e = Endpoints::current();
    EXPECT_EQ(e.gameboxApiBase(), "https://web.example.com/sdkapicoupon/");
    EXPECT_EQ(e.statsBase, "");   // plain http to another machine
    EXPECT_EQ(e.chargeBase, "https://pay.example.invalid"); // kept: its requests fail at once
    EXPECT_EQ(e.ipCheckBase, ""); // user information
    EXPECT_EQ(e.helpHost, "http://127.0.0.1:9/help");
    EXPECT_EQ(e.helpAccounts, (std::vector<std::string>{"800123", "800456"}));
    setenv("GAMEBOX_WEB_HOST", "http://127.0.0.1:7", 1);
    Endpoints::reload(bundle);
    EXPECT_EQ(Endpoints::current().gameboxApiBase(), "http://127.0.0.1:7/sdkapicoupon/");
    unsetenv("GAMEBOX_WEB_HOST");
    unsetenv("GAMEBOX_HELP_HOST");
    Endpoints::reload(bundle + "/none");
    std::filesystem::remove_all(bundle);
}
