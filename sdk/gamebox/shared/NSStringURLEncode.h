#pragma once
// The game-box SDK's text, sign and device utilities: MD5 digests, GB 18030
// percent-encoding, trims, the telephone, e-mail and password patterns
// (ICU, whole-text matching, bounded in time), the signed web-page query,
// resource-bundle paths, order numbers and timestamps, the device model
// name, and the log layout of dictionaries and arrays.
//
// Setting: GAMEBOX_WEB_SIGN_KEY, the 9-character key mixed into the
// web-page sign; the default is the test value "sdk_Test!". The platform's
// real key belongs in the packaging step's secret store; it is never logged.
//
// Threads: main thread (the shared state and the settings are read there);
// the pure text functions on any thread.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sdk::gamebox {

struct NSStringURLEncode {
    // The MD5 of the text's UTF-8 bytes up to the first zero byte, in 32
    // lower-case hexadecimal digits.
    static std::string md5String(const std::string& text);
    // Two lower-case hexadecimal digits per byte; a count below 1 gives "".
    static std::string stringFromBytes(const unsigned char* bytes, int32_t length);
    // Every character but ASCII letters, digits, "-", "_" and "." as the
    // "%XX" of each byte of its GB 18030 encoding.
    static std::string URLEncodedString(const std::string& text);
    // Null, empty, or spaces and tabs only.
    static bool isEmptyOrWhitespace(const std::optional<std::string>& text);
    static std::string trimmedWhitespaceString(const std::string& text);
    static std::string trimmedWhitespaceAndNewlineString(const std::string& text);
    static bool isTelephone(const std::string& text);
    static bool isEmail(const std::string& text);
    static bool isWeakPswd(const std::string& text);
    // Whether `sign` is the md5String of "username=%@&appkey=%@&logintime=%@".
    static bool isSignWithUserName(const std::string& sign, const std::string& userName, const std::string& appkey,
                                   const std::string& sinceTime);
    // "?gid=…&gameid=…&sid=…&username=…&logintime=…&sign=…&device=ios" from
    // the open account session (its account and session id), the game id,
    // the clock and the web sign key.
    static std::string getWebViewURLArgument();
    // The current time in milliseconds ("%.f") and a uniform number below
    // 10000 ("(r + 1000) mod 2^32 mod 10000").
    static std::string getOrderNumber();
    // Non-empty and only "0123456789." ("." and "1.2.3" pass).
    static bool isNumber(const std::string& text);
    // Seconds since 1970 to the nearest second ("%0.f").
    static std::string getNowTimeTimestamp();

    // The application bundle's "DEROD.bundle" folder, or the application
    // bundle itself when it has none (BundlePaths.cpp).
    static std::string getBundlePath();
    // "DEROD.bundle/" + name when the application bundle holds that folder,
    // else the name unchanged.
    static std::string getImagePath(const std::string& name);
    // The application bundle (the engine's default resource root unless set, for tests).
    static std::string applicationBundlePath();
    static void setApplicationBundlePath(const std::string& path);

    // Tests: the wall clock in seconds (null: CLOCK_REALTIME), the random
    // draw (null: getrandom), the web sign key (empty: the setting).
    static void setClockForTesting(std::function<double()> clock);
    static void setRandomForTesting(std::function<uint32_t()> random);
    static void setWebSignKeyForTesting(const std::string& key);
};

struct DeveicePlatform {
    // The device model name of the machine identifier (uname's machine).
    static std::string platform();
    static std::string platformFor(const std::string& machine);
};

// The log layout of a dictionary or array ("{\n\tkey : value\n}"), which
// the SDK's log lines show; other values as their description.
std::string logDescription(const platform::Value& value);

} // namespace sdk::gamebox
