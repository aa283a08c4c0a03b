#pragma once
// A channel adapter for the aggregation package stand-in, registered only in
// this test executable as "ScriptedChannelAdapter": it answers each call at
// once with the notification and values its script says, and records what
// it was asked.

#include "sdk/channel/AggregatorChannelAdapter.h"

#include <string>
#include <vector>

namespace channeltest {

struct AdapterScript {
    bool answerInit = true;
    std::string initError = "0";
    int failingInits = 0; // the first this many initialisations answer "error" 1
    std::string loginError = "0"; // "": the entry left out
    std::string uid = "u-42", nick = "nick-42", session = "sess-42";
    std::string rechargeError = "0";
    bool answerRecharge = true;
    int rechargeAnswers = 1; // how many times the recharge result is posted (a careless channel: more)
    int64_t buyResult = 0;
};

AdapterScript& adapterScript();
// "op" or "op:detail" per call, in order.
std::vector<std::string>& adapterCalls();

} // namespace channeltest
