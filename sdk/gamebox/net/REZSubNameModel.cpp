#include "sdk/gamebox/net/REZSubNameModel.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace sdk::gamebox {

using platform::Value;

namespace {

// The JSON null sets nothing, as a missing key does.
REZSubNameModel::Text present(const Value& value) {
    if (value.isNull()) return std::nullopt;
    return value;
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray
// byte), so that dropping the first character never splits one.
size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

} // namespace

REZSubNameModel& REZSubNameModel::initWithDictionary(const Value& entry) {
    if (entry.type() != Value::Type::Dictionary) return *this;
    for (const auto& [key, value] : entry.entries()) {
        if (key == "nickname") nickname = present(value);
        else if (key == "username") username = present(value);
        else if (key == "sign") setSign(present(value));
        else if (key == "login_time") login_time = present(value);
    }
    return *this;
}

void REZSubNameModel::setSign(const Text& value) {
    if (!value || value->type() != Value::Type::Text) {
        // No text, no first character to drop: the value is ignored.
        if (!value) sign.reset();
        return;
    }
    const std::string& text = value->asText();
    if (text.empty()) {
        sign = Value(std::string());
        return;
    }
    size_t drop = std::min(sequenceLength(static_cast<unsigned char>(text[0])), text.size());
    sign = Value(text.substr(drop));
}

bool REZSubNameModel::hasUserName() const {
    if (!username || username->type() != Value::Type::Text) return false;
    // Only white space or control characters ("\u3000", "\n", "\u0000")
    // name nobody: such a name would be reported to the game as the user id.
    const std::string& text = username->asText();
    int32_t i = 0, length = int32_t(text.size());
    while (i < length) {
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0) return true; // a malformed byte is no blank
        if (!u_isUWhiteSpace(c) && u_charType(c) != U_CONTROL_CHAR) return true;
    }
    return false;
}

std::vector<REZSubNameModel> REZSubNameModel::listOf(const platform::Value& data) {
    std::vector<REZSubNameModel> models;
    if (data.type() != platform::Value::Type::Array) return models;
    for (size_t i = 0; i < data.size(); ++i)
        if (data.at(i).type() == platform::Value::Type::Dictionary)
            models.push_back(REZSubNameModel().initWithDictionary(data.at(i)));
    return models;
}

} // namespace sdk::gamebox
