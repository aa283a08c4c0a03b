#pragma once
// The "0" mode of DataSDK: the publisher's own test flow. Built twice from
// DataSDKTestFlow.cpp: with DATASDK_TEST_FLOWS set (test and debug builds)
// and without it (release builds), where each step logs "test channel not
// built" and answers init, login and payment with error 1 and logout with 0.
// Main thread only.

#include <cstdint>
#include <string>

namespace sdk {

class sdkpayinfo;
class sdkroleinfo;

namespace testflow {

bool built();
void init();
void login();
void logout();
// The order has been copied into the shared record; `fee` is in cents.
void pay(sdkroleinfo& role, const std::string& fee);
// The fixed test token's 9-digit code (setting DATASDK_TEST_TOKEN_CODE).
std::string testTokenCode();

} // namespace testflow
} // namespace sdk
