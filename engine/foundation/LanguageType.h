#pragma once
// The languages the engine tells scripts about, and the mapping from a
// preferred-language identifier ("zh-Hans-CN", "pt_BR") to one of them.
// Any thread (pure functions).

#include <string>

namespace engine {

enum class LanguageType {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
    ROMANIAN = 17,
    BULGARIAN = 18,
};

// The language part of an identifier: up to the first '-' or '_', lower case.
std::string languageCodeOf(const std::string& identifier);
// Unknown and empty codes give ENGLISH.
LanguageType languageTypeFromIdentifier(const std::string& identifier);

} // namespace engine
