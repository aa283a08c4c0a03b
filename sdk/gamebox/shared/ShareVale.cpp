/*
 * Serves the SDK's settings from the application bundle, the device profile and the user defaults.
 * A bundle value goes through a member slot: what a setter or an earlier read left there wins, and
 * otherwise the files are read and a value found is kept. The session values have no member, and
 * their accessors go to the defaults each time. Dropping the shared instance therefore loses the
 * slots and the memory-only fields but not the stored values, and the next request builds a fresh
 * record.
 */
#include "sdk/gamebox/shared/ShareVale.h"

#include "engine/files/FileUtils.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace sdk::gamebox {

using platform::UserDefaults;
using platform::Value;
namespace keys = defaults_keys;

namespace {

std::mutex& instanceLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<ShareVale>& instance() {
    static std::unique_ptr<ShareVale> shared;
    return shared;
}

std::optional<Value> fromEngineValue(const engine::Value& v) {
    switch (v.getType()) {
    case engine::Value::Type::STRING: return Value(v.asString());
    case engine::Value::Type::BOOLEAN: return Value(v.asBool());
    case engine::Value::Type::FLOAT:
    case engine::Value::Type::DOUBLE: return Value(v.asDouble());
    case engine::Value::Type::BYTE:
    case engine::Value::Type::INTEGER:
    // A double holds every 32-bit integer exactly, so such a number survives the detour unchanged.
    case engine::Value::Type::UNSIGNED: return Value(int64_t(v.asDouble()));
    default: return std::nullopt; // the configuration holds texts only
    }
}

// Turns a null from the store into nullopt, so callers have one kind of absence to test.
ShareVale::Text stored(const char* key) {
    Value value = UserDefaults::standard().objectForKey(key);
    if (value.isNull()) return std::nullopt;
    return value;
}

void store(const char* key, const ShareVale::Text& value) {
    // Absent is handed on as a null Value, the form that stored() reads as absent.
    UserDefaults::standard().setObject(value ? *value : Value(), key);
}

std::string bundlePath() { return NSStringURLEncode::applicationBundlePath(); }

} // namespace

ShareVale& ShareVale::sharedInstance() {
    std::lock_guard<std::mutex> lock(instanceLock());
    if (!instance()) instance() = std::make_unique<ShareVale>();
    return *instance();
}

// The lock covers the swap only, not the use of the record: a reference obtained from
// sharedInstance before this call is dangling after it.
void ShareVale::distroyInstance() {
    std::lock_guard<std::mutex> lock(instanceLock());
    instance().reset();
}

std::optional<Value> ShareVale::getOVPlist() {
    std::string path = bundlePath() + "/OV.plist";
    auto* files = engine::FileUtils::getInstance();
    if (!files->isFileExist(path)) return std::nullopt;
    engine::ValueMap map = files->getValueMapFromFile(path);
    // An empty map gives nothing, so a file without entries looks the same to callers as a missing
    // one.
    if (map.empty()) return std::nullopt;
    Value dic = Value::dictionary();
    std::vector<std::string> names;
    for (const auto& entry : map) names.push_back(entry.first);
    // Sorted so that the dictionary is filled in one fixed order, whatever order the map yields.
    std::sort(names.begin(), names.end());
    for (const auto& name : names)
        if (auto value = fromEngineValue(map.at(name))) dic.set(name, *value);
    return dic;
}

// `slot` is the caller's own member, so filling it here is what caches the value: the first
// appID() reads the file and, if the key is there, the second returns appID_ untouched. A null
// entry counts as absent and leaves the slot empty.
ShareVale::Text ShareVale::plistValue(Text& slot, const char* key) {
    if (slot) return slot;
    auto plist = getOVPlist();
    if (plist && plist->has(key) && !plist->get(key).isNull()) slot = plist->get(key);
    return slot;
}

ShareVale::Text ShareVale::appID() { return plistValue(appID_, "ORVIK_APPID"); }
ShareVale::Text ShareVale::gameID() { return plistValue(gameID_, "ORVIK_GAMEID"); }
ShareVale::Text ShareVale::appKey() { return plistValue(appKey_, "ORVIK_APPKEY"); }

ShareVale::Text ShareVale::chanelid() {
    if (chanelid_) return chanelid_;
    std::string folder = bundlePath() + "/OVAppInfo/Channel";
    std::string entry;
    auto* files = engine::FileUtils::getInstance();
    if (files->isDirectoryExist(folder)) {
        std::vector<std::string> listed;
        files->listFilesRecursively(folder, &listed);
        // The file system's order is no order: byte order decides.
        std::sort(listed.begin(), listed.end());
        if (!listed.empty()) {
            // With "b" and "a 1/" in the folder, "a 1/" sorts first; the folder prefix and the
            // closing slash go here, and the blank is removed below, which leaves "a1".
            entry = listed.front();
            std::string prefix = folder + "/";
            if (entry.rfind(prefix, 0) == 0) entry = entry.substr(prefix.size());
            if (!entry.empty() && entry.back() == '/') entry.pop_back();
        }
    }
    Text agent;
    if (auto plist = getOVPlist(); plist && plist->has("ORVIK_AGENT")) agent = plist->get("ORVIK_AGENT");
    if (!entry.empty()) {
        // remove_if only moves the kept characters forward; erase then cuts off the leftover tail.
        entry.erase(std::remove_if(entry.begin(), entry.end(), [](char c) { return c == ' ' || c == '\n'; }),
                    entry.end());
        chanelid_ = Value(entry);
    } else if (agent && !agent->isNull()) {
        chanelid_ = agent;
    }
    return chanelid_;
}

// The profile is asked once and the answer kept. The returned reference points into the record, so
// it is valid only while the record lives, and setVersion changes what it shows.
const std::string& ShareVale::version() {
    if (!version_) version_ = platform::DeviceProfile::current().systemVersion;
    return *version_;
}

uint64_t ShareVale::loginStyle() const {
    return uint64_t(platform::integerValue(UserDefaults::standard().objectForKey(keys::kLoginStyle)));
}
void ShareVale::setLoginStyle(uint64_t style) {
    // The store takes a signed number, so a style above the int64_t range wraps: 2^64-1 is written
    // as -1, and the cast in loginStyle turns -1 back into it.
    UserDefaults::standard().setObject(Value(int64_t(style)), keys::kLoginStyle);
}

// Both halves of a pair must name the same key. The keys outlive the program's run, so renaming
// one would leave values saved under the old name unread.
ShareVale::Text ShareVale::ptbValue() const { return stored(keys::kPtbValue); }
void ShareVale::setPtbValue(Text value) { store(keys::kPtbValue, value); }
ShareVale::Text ShareVale::noticeId() const { return stored(keys::kNoticeId); }
void ShareVale::setNoticeId(Text value) { store(keys::kNoticeId, value); }
ShareVale::Text ShareVale::userName() const { return stored(keys::kUserName); }
void ShareVale::setUserName(Text value) { store(keys::kUserName, value); }
ShareVale::Text ShareVale::passWord() const { return stored(keys::kPassWord); }
void ShareVale::setPassWord(Text value) { store(keys::kPassWord, value); }
ShareVale::Text ShareVale::sid() const { return stored(keys::kSid); }
void ShareVale::setSid(Text value) { store(keys::kSid, value); }
ShareVale::Text ShareVale::isRz() const { return stored(keys::kIsRz); }
void ShareVale::setIsRz(Text value) { store(keys::kIsRz, value); }
ShareVale::Text ShareVale::subUserName() const { return stored(keys::kSubUserName); }
void ShareVale::setSubUserName(Text value) { store(keys::kSubUserName, value); }

// Counts are plain integers, so unlike the texts above they cannot report absence to the caller.
int64_t ShareVale::suHomeCount() const { return UserDefaults::standard().integerForKey(keys::kSuHomeCount); }
void ShareVale::setSuHomeCount(int64_t count) { store(keys::kSuHomeCount, Value(count)); }
int64_t ShareVale::suGiftCount() const { return UserDefaults::standard().integerForKey(keys::kSuGiftCount); }
void ShareVale::setSuGiftCount(int64_t count) { store(keys::kSuGiftCount, Value(count)); }
int64_t ShareVale::suCouponCount() const { return UserDefaults::standard().integerForKey(keys::kSuCouponCount); }
void ShareVale::setSuCouponCount(int64_t count) { store(keys::kSuCouponCount, Value(count)); }

} // namespace sdk::gamebox
