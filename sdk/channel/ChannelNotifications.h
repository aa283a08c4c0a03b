#pragma once
// The notifications the publisher SDK posts to the shell (default
// notification center), with the user information "error": "0" success, "1"
// failure (logout: "0", or "2" after an account switch).

namespace sdk {

inline constexpr const char* kInitNotification = "SDK_CALLBACK_INIT";
inline constexpr const char* kLoginNotification = "SDK_CALLBACK_LOGIN";
inline constexpr const char* kLogoutNotification = "SDK_CALLBACK_LOGOUT";
inline constexpr const char* kPayNotification = "SDK_CALLBACK_PAY";
inline constexpr const char* kErrorKey = "error";

} // namespace sdk
