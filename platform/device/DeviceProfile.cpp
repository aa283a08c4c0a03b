/*
 * Builds device profiles from defaults, the locale environment and JSON, and holds the one in use.
 * load reads a file and hands its text to parse, which checks each known key through the read
 * helpers and fills a copy, so a bad value leaves the caller's profile as it was. Neither touches
 * the current profile; that takes a separate setCurrent. The language functions turn POSIX locale
 * names into tags and supply the list when the JSON names none.
 */
#include "platform/device/DeviceProfile.h"

#include "engine/foundation/Json.h"
#include "engine/foundation/Log.h"
#include "platform/foundation/ReadFile.h"

#include <rapidjson/document.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Built on first use, which is when the environment's languages are read. The object lives as long
// as the process, so references from current() stay valid, but setCurrent changes what they show.
DeviceProfile& currentProfile() {
    static DeviceProfile profile = DeviceProfile::defaults();
    return profile;
}

// Bounds that keep the pixel size (points x scale) far from int overflow; the
// GL limit on the pixel size is checked where the surface is made.
constexpr double kMaxSide = 16384; // points
constexpr double kMinScale = 1, kMaxScale = 4;

// An absent key counts as success and leaves *out alone; that is how defaults survive a partial
// profile. False means the key is there with a wrong type or range.
bool readNumber(const rapidjson::Value& root, const char* key, double low, double high, float* out) {
    auto it = root.FindMember(key);
    if (it == root.MemberEnd()) return true;
    FAIL_IF(!it->value.IsNumber(), false, "profile: \"%s\" must be a number", key);
    double v = it->value.GetDouble();
    // Written as a negation so that NaN would fail too. Both bounds are allowed: a scale of 1 or 4
    // passes, 4.5 does not.
    FAIL_IF(!(v >= low && v <= high), false, "profile: \"%s\" is %g, outside %g to %g", key, v, low, high);
    *out = float(v);
    return true;
}

bool readString(const rapidjson::Value& root, const char* key, std::string* out) {
    auto it = root.FindMember(key);
    if (it == root.MemberEnd()) return true;
    FAIL_IF(!it->value.IsString(), false, "profile: \"%s\" must be a string", key);
    *out = it->value.GetString();
    return true;
}

bool readStringList(const rapidjson::Value& root, const char* key, std::vector<std::string>* out) {
    auto it = root.FindMember(key);
    if (it == root.MemberEnd()) return true;
    FAIL_IF(!it->value.IsArray(), false, "profile: \"%s\" must be an array of strings", key);
    // Collected apart from *out, so a bad entry halfway leaves the old list whole. Empty strings
    // are dropped, and an array with nothing else in it replaces the defaults with an empty list.
    std::vector<std::string> items;
    for (const auto& entry : it->value.GetArray()) {
        FAIL_IF(!entry.IsString(), false, "profile: \"%s\" must be an array of strings", key);
        if (entry.GetStringLength() > 0) items.emplace_back(entry.GetString());
    }
    *out = items;
    return true;
}

// Writes straight into *profile and may stop halfway, so it needs a scratch profile, such as the
// copy parse makes.
bool readDeviceExtras(const rapidjson::Value& doc, DeviceProfile* profile) {
    std::string orientation;
    if (!readString(doc, "statusBarOrientation", &orientation)) return false;
    // An empty string acts like an absent key. The name "unknown" is accepted and stores 0.
    if (!orientation.empty()) {
        int value = orientationFromName(orientation);
        FAIL_IF(value < 0, false, "profile: unknown \"statusBarOrientation\" %s", orientation.c_str());
        profile->statusBarOrientation = value;
    }
    auto insets = doc.FindMember("safeAreaInsets");
    if (insets != doc.MemberEnd()) {
        const rapidjson::Value& v = insets->value;
        // The size is checked before any element is read, and ok in the loop condition keeps v[i]
        // from being reached on a value that is not an array of four.
        bool ok = v.IsArray() && v.Size() == 4;
        for (rapidjson::SizeType i = 0; ok && i < 4; ++i) ok = v[i].IsNumber() && v[i].GetDouble() >= 0;
        FAIL_IF(!ok, false, "profile: \"safeAreaInsets\" must be four numbers >= 0");
        profile->safeAreaTop = float(v[0].GetDouble());
        profile->safeAreaLeft = float(v[1].GetDouble());
        profile->safeAreaBottom = float(v[2].GetDouble());
        profile->safeAreaRight = float(v[3].GetDouble());
    }
    std::string reachability;
    if (!readString(doc, "hostReachability", &reachability)) return false;
    if (!reachability.empty()) {
        // The position in this table is the stored number, so the order must stay: "cellular"
        // gives 2.
        static const char* const names[] = {"none", "wifi", "cellular"};
        int found = -1;
        for (int i = 0; i < 3; ++i) {
            if (reachability == names[i]) found = i;
        }
        FAIL_IF(found < 0, false, "profile: \"hostReachability\" must be none, wifi or cellular");
        profile->hostReachability = found;
    }
    return readString(doc, "carrierName", &profile->carrierName) &&
           readString(doc, "carrierCountryCode", &profile->carrierCountryCode) &&
           readString(doc, "radioAccessTechnology", &profile->radioAccessTechnology) &&
           readString(doc, "advertisingIdentifier", &profile->advertisingIdentifier) &&
           readString(doc, "vendorIdentifier", &profile->vendorIdentifier) &&
           readString(doc, "deviceName", &profile->deviceName) &&
           readStringList(doc, "ipInterfaces", &profile->ipInterfaces);
}

} // namespace

int orientationFromName(const std::string& name) {
    // The index is the orientation number that Device::rotationFor switches on, so "landscapeLeft"
    // is 3 here and becomes rotation 1 there. Reordering the names would break that link.
    static const char* const names[] = {"unknown", "portrait", "portraitUpsideDown", "landscapeLeft",
                                        "landscapeRight"};
    for (int i = 0; i < 5; ++i) {
        if (name == names[i]) return i;
    }
    return -1;
}

float DeviceProfile::systemVersionNumber() const {
    // from_chars ignores the locale; "16.4.1" stops at the second dot.
    float value = 0.0f;
    // The result is not checked: text that does not start with a number leaves value at 0, which
    // Device::safeAreaFor treats as below 11 and answers with zero insets.
    std::from_chars(systemVersion.data(), systemVersion.data() + systemVersion.size(), value);
    return value;
}

DeviceProfile DeviceProfile::defaults() {
    DeviceProfile profile;
    profile.languages = languagesFromEnvironment();
    return profile;
}

bool DeviceProfile::parse(const std::string& json, DeviceProfile* out) {
    rapidjson::Document doc;
    if (!engine::parseJson(json, doc, "profile")) return false;
    FAIL_IF(!doc.IsObject(), false, "profile: not a JSON object");
    // Starts from the caller's values, so absent keys keep them, and *out is assigned only after
    // every check has passed.
    DeviceProfile profile = *out;
    if (!readNumber(doc, "screenWidth", 1, kMaxSide, &profile.screenWidth) ||
        !readNumber(doc, "screenHeight", 1, kMaxSide, &profile.screenHeight) ||
        !readNumber(doc, "scale", kMinScale, kMaxScale, &profile.scale) ||
        !readNumber(doc, "keyboardHeight", 0, kMaxSide, &profile.keyboardHeight) ||
        !readString(doc, "idiom", &profile.idiom) || !readString(doc, "systemVersion", &profile.systemVersion) ||
        !readDeviceExtras(doc, &profile)) {
        return false;
    }
    // Checked on the merged profile, so an unsupported idiom already in *out fails as well, even
    // when the JSON has no idiom key.
    FAIL_IF(profile.idiom != "phone" && profile.idiom != "pad", false, "profile: idiom must be \"phone\" or \"pad\"");
    auto it = doc.FindMember("AppleLanguages");
    if (it != doc.MemberEnd()) {
        FAIL_IF(!it->value.IsArray(), false, "profile: \"AppleLanguages\" must be an array of strings");
        std::vector<std::string> languages;
        for (const auto& entry : it->value.GetArray()) {
            FAIL_IF(!entry.IsString(), false, "profile: \"AppleLanguages\" must be an array of strings");
            if (entry.GetStringLength() > 0) languages.emplace_back(entry.GetString());
        }
        // An empty list would leave nothing to answer with.
        profile.languages = languages.empty() ? std::vector<std::string>{"en"} : languages;
    }
    *out = profile;
    return true;
}

bool DeviceProfile::load(const std::string& path, DeviceProfile* out) {
    std::optional<std::string> text = platform::readFile(path);
    // An unreadable file short-circuits before parse, leaving *out untouched.
    return text && parse(*text, out);
}

const DeviceProfile& DeviceProfile::current() { return currentProfile(); }

void DeviceProfile::setCurrent(const DeviceProfile& profile) {
    currentProfile() = profile;
    // Keeps the list non-empty for readers of current(), whatever the caller passed.
    if (currentProfile().languages.empty()) currentProfile().languages = {"en"};
}

std::string localeToLanguageTag(const std::string& locale) {
    // Cuts the encoding and modifier: "de_DE.UTF-8@euro" becomes "de_DE". With neither present,
    // find_first_of gives npos and substr keeps the whole name.
    std::string name = locale.substr(0, locale.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return "";
    std::string language = name, region;
    size_t sep = name.find_first_of("_-");
    if (sep != std::string::npos) {
        language = name.substr(0, sep);
        region = name.substr(sep + 1);
    }
    std::string tag = language;
    if (language == "zh") {
        // Chinese carries its script, as the device reports it.
        bool traditional = region == "TW" || region == "HK" || region == "MO";
        // A bare "zh" has no region and becomes "zh-Hans"; "zh_HK" becomes "zh-Hant-HK" once the
        // region is added below.
        tag += traditional ? "-Hant" : "-Hans";
    }
    if (!region.empty()) tag += "-" + region;
    return tag;
}

std::vector<std::string> languagesFromEnvironment() {
    std::vector<std::string> result;
    // The order is the priority. A variable that yields no tag, such as one set to "C", does not
    // end the search; the first that yields any does, and later ones are not merged in.
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(var);
        if (!value || !*value) continue;
        std::stringstream list(value);
        std::string item;
        // The value is split at colons, so LANGUAGE="pt_BR:en" gives "pt-BR" then "en", most
        // preferred first.
        while (std::getline(list, item, ':')) {
            std::string tag = localeToLanguageTag(item);
            if (!tag.empty()) result.push_back(tag);
        }
        if (!result.empty()) break;
    }
    if (result.empty()) result.push_back("en");
    return result;
}

} // namespace platform
