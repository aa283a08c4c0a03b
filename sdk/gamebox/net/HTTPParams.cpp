/*
 * Stores one request parameter under its key; a call site decides how a missing value looks on the
 * wire by the function it picks.
 */
#include "sdk/gamebox/net/HTTPParams.h"

namespace sdk::gamebox {

void setObjectForField(platform::Value& parameters, const std::optional<platform::Value>& value,
                       const std::string& field) {
    parameters.set(field, value ? *value : platform::Value(""));
}

void setObjectForFKField(platform::Value& parameters, const std::optional<platform::Value>& value,
                         const std::string& field) {
    parameters.set(field, value ? *value : platform::Value());
}

void setObjectForTMField(platform::Value& parameters, const std::optional<platform::Value>& value,
                         const std::string& field) {
    parameters.set(field, value ? *value : platform::Value(int64_t(0)));
}

void setObjectForOPField(platform::Value& parameters, const std::optional<platform::Value>& value,
                         const std::string& field) {
    // The conversion comes before the test of the value, so an absent value still turns a null
    // into an empty dictionary.
    if (parameters.isNull()) parameters = platform::Value::dictionary();
    if (value) parameters.set(field, *value);
}

} // namespace sdk::gamebox
