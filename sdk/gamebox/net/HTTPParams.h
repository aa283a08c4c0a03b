#pragma once
// The four ways of setting a request parameter, which differ only in what
// an absent value (nullopt, the platform's nil) becomes: the empty text, the
// JSON null, the number 0, or no entry. A present value (the JSON null
// included) is stored as it is. `parameters` becomes a dictionary first.
//
// Threads: the caller's.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace sdk::gamebox {

void setObjectForField(platform::Value& parameters, const std::optional<platform::Value>& value,
                       const std::string& field);
void setObjectForFKField(platform::Value& parameters, const std::optional<platform::Value>& value,
                         const std::string& field);
void setObjectForTMField(platform::Value& parameters, const std::optional<platform::Value>& value,
                         const std::string& field);
void setObjectForOPField(platform::Value& parameters, const std::optional<platform::Value>& value,
                         const std::string& field);

} // namespace sdk::gamebox
