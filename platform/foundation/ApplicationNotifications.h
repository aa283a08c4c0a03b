#pragma once
// Names of the application's lifecycle notifications, posted on
// NotificationCenter::defaultCenter() by the application shell, so that
// engine parts can follow the lifecycle without depending on the shell.

namespace platform {

inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

} // namespace platform
