#pragma once
// Where the SDKs' services are: every base address is a setting, read from
// "sdk-settings.json" in the bundle and overridden by an environment
// variable of the same name (tests). Every base defaults to empty, so the
// SDK services stay off the network until a setting names their host; an
// empty base makes each request fail at once (SdkRequest). A value of the
// wrong shape is refused with a log line naming the setting, never the
// value, and the base stays empty.
//
//   SDK_STATS_BASE        the publisher's statistics reports
//   SDK_CHARGE_BASE       the publisher's test charge
//   SDK_IPCHECK_BASE      the publisher's IP / init check
//   GAMEBOX_WEB_HOST      the game-box web host: API base <host>/sdkapicoupon/,
//                         its web pages and the web-pay referrer
//   GAMEBOX_HELP_HOST     the help desk's host
//   GAMEBOX_HELP_ACCOUNTS the help desk's account numbers, comma-separated digits
//
// A base is "https://host[:port][/path]" (or http to this machine) without
// query, fragment, user information or spaces. A placeholder host under
// ".invalid" has the right shape (the sample settings use them); requests
// to it fail at once.
//
// Threads: main thread (read once, cached; reload() for tests).

#include <string>
#include <vector>

namespace sdk::net {

struct Endpoints {
    std::string statsBase, chargeBase, ipCheckBase, gameboxWebHost, helpHost;
    std::vector<std::string> helpAccounts;

    // "<web host>/sdkapicoupon/", or "" while the host is not set.
    std::string gameboxApiBase() const;

    static const Endpoints& current();
    // Reads the settings again: the file in `bundleDirectory` (empty: the
    // engine's file access, which finds it in the bundle), then the environment.
    static void reload(const std::string& bundleDirectory = {});
    // Whether a text has the shape of a base address.
    static bool isBase(const std::string& text);
};

} // namespace sdk::net
