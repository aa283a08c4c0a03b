#pragma once
// The game-box platform's addresses: the API base on the web host (the
// setting GAMEBOX_WEB_HOST, sdk/net/Endpoints.h) and the paths appended to
// it as they stand, the game-box app's scheme and page keys, and the web
// pages. While the web host is not set every address is empty or a bare
// path, which the request helper refuses at once.
//
// Threads: main thread (the settings are read there).

#include <string>

namespace sdk::gamebox {

// "<web host>/sdkapicoupon/", or "" while the host is not set.
std::string apiBase();
// The web host itself ("" while not set).
std::string webHost();
// The web host's name followed by "://": the "Referer" of web-pay pages.
std::string webPayReferrer();
// "<web host>/cdcloud/welcome/box", opened with "?ag=" and the channel id.
std::string boxDownloadPage();
std::string userCentrePage();     // "<web host>/appview/User/sdkuser"
std::string forgotPasswordPage(); // "<web host>/appview/User/forgetpwd"
std::string loginLogoAddress();   // "<web host>/appview/kefu/sdk_logo"

namespace api {
inline constexpr const char* kBoxScheme = "zorbBox://";
inline constexpr const char* kFanli = "fanliURL";
inline constexpr const char* kTradeDetail = "tradeDetail_";
inline constexpr const char* kTradeMode = "tradeMode";
inline constexpr const char* kGoldStore = "goldStoreURL";
inline constexpr const char* kScoreMission = "scoreMissionURL";
inline constexpr const char* kActivity = "activityURL";

inline constexpr const char* kLogin = "login/dologin";
inline constexpr const char* kRegister = "login/register";
inline constexpr const char* kPhoneRegister = "login/phoneRegister";
inline constexpr const char* kSmsCode = "login/yzm";
inline constexpr const char* kIdCheck = "login/idcheck";
inline constexpr const char* kNotice = "Sdkmsg/indexios";
inline constexpr const char* kSetRole = "User/setRole";
inline constexpr const char* kSubAccounts = "login/iosxiaohao";
inline constexpr const char* kAddSubAccount = "login/iosaddxiaohao";
inline constexpr const char* kLogout = "login/logout";
inline constexpr const char* kSetTime = "login/setTime";
inline constexpr const char* kHomeNumber = "Home/number";
inline constexpr const char* kHomeIndex = "Home/index";
inline constexpr const char* kNewsLists = "News/lists";
inline constexpr const char* kServerLists = "Server/lists";
inline constexpr const char* kTransactionLists = "Transaction/lists";
inline constexpr const char* kCardLists = "Card/lists";
inline constexpr const char* kCardReceive = "Card/receive";
inline constexpr const char* kCoupons = "home/getCoupons";
inline constexpr const char* kCouponsLog = "home/getCouponsLog";
inline constexpr const char* kFeedback = "Servicesdk/feedback";
inline constexpr const char* kPayCoupons = "pay/getcoupons";
inline constexpr const char* kPayWays = "pay/getPayWayios";
inline constexpr const char* kDiscountPay = "Ttbpaynew/djqpay";
inline constexpr const char* kMyDiscount = "Ttbpay/getDJQ";
inline constexpr const char* kPtbPay = "Ttbpaynew/ttbnew";
inline constexpr const char* kPtbBalance = "Ttbpay/getTTB";
inline constexpr const char* kKefu = "Service/getkefu";
inline constexpr const char* kPayRecords = "pay/payRecords";
inline constexpr const char* kH5Pay = "H5pay/pay";
inline constexpr const char* kWxH5Pay = "wxh5/h5pay";
inline constexpr const char* kWxH5PayOther = "Wxh5other/h5pay";
inline constexpr const char* kAlipayApp = "Alipayapp/apppayios";
inline constexpr const char* kAlipayAppOther = "Alipayappother/apppayios";
inline constexpr const char* kPayResult = "Pay/getUserSuccess";
inline constexpr const char* kAgreement = "Agreement/xieyi";
inline constexpr const char* kSpeed = "pay/getjiasu"; // a literal of the login screen
} // namespace api

} // namespace sdk::gamebox
