#pragma once
// The publisher product key (the channel's signing secret: 32 lower-case
// hexadecimal characters) and product code (11 decimal digits). Settings, not
// constants: SDK_PRODUCT_KEY and SDK_PRODUCT_CODE in the environment, else
// documented test values of that shape. The key is never logged.
// Threads: any (plain data).

#include <string>

namespace sdk {

struct ProductSettings {
    std::string productKey;
    std::string productCode;

    static constexpr const char* kTestProductKey = "5f2b8c1e9a7d4036b1e8c2f49d0a6e73";
    static constexpr const char* kTestProductCode = "10020030040";

    // A value of the wrong shape is refused with a log line (naming the
    // variable, never its value) and the test value is used instead.
    static ProductSettings fromEnvironment();

    static bool isProductKey(const std::string& key);
    static bool isProductCode(const std::string& code);
};

} // namespace sdk
