#pragma once
// The game-box SDK's shared record: configuration read lazily from the
// application bundle ("OV.plist" and the folder "OVAppInfo/Channel"),
// device constants, and the session values kept across starts in the user
// defaults under "OV_" keys (platform::UserDefaults; the password, the saved
// accounts and the session id go to its sealed secret file).
//
// A configuration value read as absent is not kept, so the next read tries
// its source again. The channel id is the first entry of the channel folder
// listed recursively and sorted in byte order (a path relative to the
// folder), with blanks and line feeds removed; without one, "ORVIK_AGENT".
//
// Text-typed values are platform::Value (a stored number stays a number),
// absent as nullopt.
//
// Threads: main thread (sharedInstance and distroyInstance take a lock).

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sdk::gamebox {

class ShareVale {
public:
    using Text = std::optional<platform::Value>;

    static ShareVale& sharedInstance();
    static void distroyInstance();

    // "OV.plist" as a dictionary, or nothing without the file or when it
    // does not parse.
    static std::optional<platform::Value> getOVPlist();

    Text appID();
    Text gameID();
    Text chanelid();
    Text appKey();
    const std::string& phoneType() const { return phoneType_; }
    const std::string& version();
    void setAppID(Text value) { appID_ = std::move(value); }
    void setGameID(Text value) { gameID_ = std::move(value); }
    void setChanelid(Text value) { chanelid_ = std::move(value); }
    void setAppKey(Text value) { appKey_ = std::move(value); }
    void setPhoneType(std::string value) { phoneType_ = std::move(value); }
    void setVersion(std::string value) { version_ = std::move(value); }

    std::string userID, productName, productDesc; // memory only

    // Stored at once; read from the store each time.
    uint64_t loginStyle() const;
    void setLoginStyle(uint64_t style);
    Text ptbValue() const;
    void setPtbValue(Text value);
    Text noticeId() const;
    void setNoticeId(Text value);
    Text userName() const;
    void setUserName(Text value);
    Text passWord() const;
    void setPassWord(Text value);
    Text sid() const;
    void setSid(Text value);
    Text isRz() const;
    void setIsRz(Text value);
    Text subUserName() const;
    void setSubUserName(Text value);
    int64_t suHomeCount() const;
    void setSuHomeCount(int64_t count);
    int64_t suGiftCount() const;
    void setSuGiftCount(int64_t count);
    int64_t suCouponCount() const;
    void setSuCouponCount(int64_t count);

private:
    Text plistValue(Text& slot, const char* key);

    Text appID_, gameID_, chanelid_, appKey_;
    std::string phoneType_ = "3";
    std::optional<std::string> version_;
};

// The user-defaults keys of the SDK, with those other parts own.
namespace defaults_keys {
inline constexpr const char* kLoginStyle = "OV_LoginStyle";
inline constexpr const char* kPtbValue = "OV_ptbValue";
inline constexpr const char* kNoticeId = "OV_noticeId";
inline constexpr const char* kUserName = "OV_username";
inline constexpr const char* kPassWord = "OV_pwd";
inline constexpr const char* kSid = "OV_sid";
inline constexpr const char* kIsRz = "OV_isRz";
inline constexpr const char* kSubUserName = "OV_subUserName";
inline constexpr const char* kSuHomeCount = "OV_suHomeCount";
inline constexpr const char* kSuGiftCount = "OV_suGiftCount";
inline constexpr const char* kSuCouponCount = "OV_suCouponCount";
inline constexpr const char* kAccounts = "OV_accounts";
inline constexpr const char* kRoleInfo = "roleInfo";
} // namespace defaults_keys

} // namespace sdk::gamebox
