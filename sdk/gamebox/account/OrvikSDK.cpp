/*
 * Checks or converts the host's arguments and passes each request on to the login screen, the
 * floating button, the role upload or the pay screen. The host's callbacks are wrapped on the way
 * so that an empty one is skipped and code texts arrive as integers. A role report has a fixed
 * order: fields checked, session found, record stored, then uploaded. The URL entry points share
 * one route, which drops whatever isPaymentReturn refuses, so the game id has to be known before a
 * payment return can arrive.
 */
#include "sdk/gamebox/account/OrvikSDK.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include <optional>

#include "engine/files/FileUtils.h"
#include "engine/foundation/Log.h"
#include "platform/foundation/TextValues.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlPolicy.h"
#include "platform/payapp/PaymentAppClient.h"
#include "sdk/gamebox/account/LoginFloatingButton.h"
#include "sdk/gamebox/account/OVAlterLoginVC.h"
#include "sdk/gamebox/net/OVLoginAPI.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/pay/OVNewPayVC.h"
#include "sdk/gamebox/pay/OVPayPlug.h"

namespace sdk::gamebox {

namespace {

constexpr uint64_t kCacheMemory = 4 * 1024 * 1024;
constexpr uint64_t kCacheDisk = 32 * 1024 * 1024;
// Both stay 0 until didFinishLaunching runs, so the two getters report 0 before that.
uint64_t s_cacheMemory = 0, s_cacheDisk = 0;

// Orientation-mask bits.
constexpr uint64_t kPortrait = 2, kLandscapeRight = 8, kLandscapeLeft = 16;

// The test comes first so that a foreign URL does not reach the payment client. The result comes
// back through the callback and goes to OVPayPlug; the caller gets nothing.
void routePaymentReturn(const std::string& url) {
    if (!OrvikSDK::isPaymentReturn(url)) return;
    platform::PaymentAppClient::defaultService().processOrderWithPaymentResult(
        url, [](const platform::Value& resultDic) { OVPayPlug::sharedInstance().setAlipayResultDic(resultDic); });
}

} // namespace

void OrvikSDK::didFinishLaunching() {
    s_cacheMemory = kCacheMemory;
    s_cacheDisk = kCacheDisk;
}

uint64_t OrvikSDK::urlCacheMemoryCapacity() { return s_cacheMemory; }
uint64_t OrvikSDK::urlCacheDiskCapacity() { return s_cacheDisk; }

void OrvikSDK::loadLoginViewResultSuccess(LoginSuccess success, LoginFailed failed, LoggedOut loggedOut) {
    OVAlterLoginVC::LoggedOutBlock menuLogout;
    // The wrapper is made only for a real handler. Wrapping an empty loggedOut would give a
    // non-empty function, and the login screen could no longer tell that the logout belongs to
    // `failed`.
    if (loggedOut) menuLogout = [loggedOut] { loggedOut(); };
    OVAlterLoginVC::loadAlterLoginVCResultSuccess(
        [success](const Text& loginTime, const Text& userName, const Text& sign, const Text& rzStatus) {
            if (success) success(loginTime, userName, sign, rzStatus);
        },
        [failed](const std::string& message, const std::string& code) {
            // The order changes here: the screen gives message then code, the host takes code then
            // message.
            if (failed) failed(codes::asIntegerText(code), message);
        },
        std::move(menuLogout));
}

void OrvikSDK::LoginOut() {
    // With no button installed this does nothing, and the host hears nothing from here.
    if (auto* button = LoginFloatingButton::installed()) button->logOut();
}

void OrvikSDK::SetUserInfoDataWithRoleId(const std::string& roleId, const std::string& roleName,
                                         const std::string& roleLevel, const std::string& zoneId,
                                         const std::string& zoneName, const std::string& attach, RoleBlock block) {
    // Holds block by reference, which is enough for the answers given before this method returns.
    // The upload callbacks below copy block instead, since they can run after the parameter is
    // gone.
    auto answer = [&block](int64_t status) {
        if (block) block(status);
    };
    // attach is left out of the test and may be empty. An empty zoneName beside four filled fields
    // already answers 2.
    if (roleId.empty() || roleName.empty() || roleLevel.empty() || zoneId.empty() || zoneName.empty()) {
        answer(kRoleIncomplete);
        return;
    }
    // The role is the played sub-account's: with nobody played (none logged
    // in, or a login still under way) it would be filed under whatever
    // account the SDK last knew.
    const AccountSession::Id session = AccountSession::played();
    if (!session) {
        engine::log("OrvikSDK: no player is logged in; the role is not stored or sent");
        answer(kRoleUploadFailed);
        return;
    }
    platform::Value role = platform::Value::dictionary();
    role.set("roleId", roleId);
    role.set("roleName", roleName);
    role.set("roleLevel", roleLevel);
    role.set("zoneId", zoneId);
    role.set("zoneName", zoneName);
    role.set("ext", attach);
    // The upload reads the record back: a record that was not stored would
    // send the previous role.
    if (!platform::UserDefaults::standard().setObject(role, defaults_keys::kRoleInfo)) {
        engine::log("OrvikSDK: the role could not be stored; not uploaded");
        answer(kRoleUploadFailed);
        return;
    }
    // The role is not passed along, because the upload takes it from the record stored above. The
    // failure message is dropped: the host sees just the status 0.
    OVLoginAPI(session).SetRoleInfoWithInfosuccess([block] { if (block) block(kRoleAccepted); },
                                            [block](const OVLoginAPI::Message&) {
                                                if (block) block(kRoleUploadFailed);
                                            });
}

void OrvikSDK::loadToPayVCWithroleid(const std::string& roleid, const std::string& money,
                                     const std::string& serverid, const std::string& productName,
                                     const std::string& productDesc, const std::string& attach, PaySuccess success,
                                     PayFailed faild, PayUnknown unknown) {
    // The order differs from this method's own parameters: serverid goes before money, and attach
    // before the product texts. They are all strings, so the compiler would not notice a swap.
    OVNewPayVC::loadToPayVCWithroleid(
        roleid, serverid, money, attach, productName, productDesc,
        [success](const std::string& message, const std::string& amount) {
            if (success) success(message, amount);
        },
        [faild](const std::string& message, const std::string& code, const std::string& amount) {
            if (faild) faild(message, codes::asIntegerText(code), amount);
        },
        std::move(unknown));
}

bool OrvikSDK::isPaymentReturn(const std::string& url) {
    ShareVale::Text gameID = ShareVale::sharedInstance().gameID();
    // Without a game id there is no scheme of ours ("OrvikAliPayScheme(null)").
    if (!gameID || gameID->isNull()) return false;
    std::string scheme = "OrvikAliPayScheme" + platform::description(gameID);
    // Schemes are read without case (the parser lowers them).
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const std::optional<platform::net::Url> address = platform::net::readAddress(url);
    // An address that cannot be read gives no value and ends as false before its scheme is looked
    // at.
    return address && address->scheme() == scheme && address->host() == "safepay";
}

void OrvikSDK::handleOpenURL(const std::string& url) { routePaymentReturn(url); }

// The source application and the annotation play no part; the URL alone decides.
void OrvikSDK::openURL(const std::string& url, const std::string&, const std::string&) { routePaymentReturn(url); }

void OrvikSDK::openURL(const std::string& url, const sdk::LaunchOptions&) { routePaymentReturn(url); }

// The flags gather over the whole list, so the order of entries does not matter. Either "Left" or
// "Right" sets landscape and yields both landscape bits: one portrait and one left entry give 2 +
// 8 + 16 = 26. An absent file, key or list leaves both flags false and falls to the last return.
uint64_t OrvikSDK::supportedInterfaceOrientationsForWindow() {
    bool portrait = false, landscape = false;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (files->isFileExist("Info.plist")) {
        engine::ValueMap info = files->getValueMapFromFile("Info.plist");
        auto it = info.find("UISupportedInterfaceOrientations");
        if (it != info.end() && it->second.getType() == engine::Value::Type::VECTOR) {
            for (const engine::Value& entry : it->second.asValueVector()) {
                if (entry.getType() != engine::Value::Type::STRING) continue;
                const std::string text = entry.asString();
                if (text.find("Portrait") != std::string::npos) portrait = true;
                if (text.find("Left") != std::string::npos || text.find("Right") != std::string::npos)
                    landscape = true;
            }
        }
    }
    if (portrait && landscape) return kPortrait | kLandscapeRight | kLandscapeLeft;
    if (portrait) return kPortrait;
    return kLandscapeRight | kLandscapeLeft;
}

} // namespace sdk::gamebox
