#pragma once
// One sub-account of a platform account, from an element of the "data" array
// of the sub-account replies: nickname (shown in the list), username, sign
// and login_time (reported to the game). Values stay as the reply gave them
// (a number stays a number), absent while the entry lacks the key or holds
// the JSON null.
//
// The stored sign is the reply's without its first character ("ab" -> "b",
// "a" -> "", "" -> ""); a sign that is no text is ignored.
//
// Threads: any (a plain value).

#include "platform/foundation/Value.h"

#include <optional>
#include <vector>

namespace sdk::gamebox {

struct REZSubNameModel {
    using Text = std::optional<platform::Value>;

    Text nickname;
    Text username;
    Text sign;
    Text login_time;

    // Each key of the entry sets the field of the same name (the sign through
    // setSign); other keys are ignored; an entry that is no dictionary sets
    // nothing.
    REZSubNameModel& initWithDictionary(const platform::Value& entry);
    void setSign(const Text& value);
    // The user name is a non-empty text: only such a sub-account can be
    // reported to the game (a number, an array or "" names nobody).
    bool hasUserName() const;
    // One model per dictionary of a reply's "data" array, in order (none
    // when it is no array).
    static std::vector<REZSubNameModel> listOf(const platform::Value& data);
};

} // namespace sdk::gamebox
