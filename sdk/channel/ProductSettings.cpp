/*
 * Takes the product key and the product code from the environment, each independently of the
 * other. A shared helper reads the variable, applies the shape check it is given and falls back to
 * the test constant, so callers get well-formed values in either case.
 */
#include "sdk/channel/ProductSettings.h"

#include "engine/foundation/Log.h"

#include <algorithm>
#include <cstdlib>

namespace sdk {

namespace {

std::string setting(const char* name, const char* fallback, bool (*valid)(const std::string&)) {
    const char* value = getenv(name);
    if (!value || !*value) return fallback;
    if (!valid(value)) {
        engine::log("sdk-channel: %s has the wrong shape; using the test value", name);
        return fallback;
    }
    return value;
}

} // namespace

bool ProductSettings::isProductKey(const std::string& key) {
    // Upper-case A to F is refused, as is a length other than 32.
    return key.size() == 32 &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool ProductSettings::isProductCode(const std::string& code) {
    return code.size() == 11 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ProductSettings ProductSettings::fromEnvironment() {
    return {setting("SDK_PRODUCT_KEY", kTestProductKey, isProductKey),
            setting("SDK_PRODUCT_CODE", kTestProductCode, isProductCode)};
}

} // namespace sdk
