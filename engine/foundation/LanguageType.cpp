/*
 * Turns a language identifier into an enum value by cutting out its lower-case language part and
 * searching a fixed table for it. Script and region play no part: zh-Hans-CN and zh_TW both give
 * CHINESE.
 */
#include "engine/foundation/LanguageType.h"

#include <cctype>
#include <utility>

namespace engine {

std::string languageCodeOf(const std::string& identifier) {
    std::string code = identifier.substr(0, identifier.find_first_of("-_"));
    // The cast matters because tolower is undefined for negative values, which a signed char gives
    // for bytes above 127.
    for (char& c : code) c = char(std::tolower(static_cast<unsigned char>(c)));
    return code;
}

LanguageType languageTypeFromIdentifier(const std::string& identifier) {
    static const std::pair<const char*, LanguageType> kTable[] = {
        {"zh", LanguageType::CHINESE},   {"en", LanguageType::ENGLISH},   {"fr", LanguageType::FRENCH},
        {"it", LanguageType::ITALIAN},   {"de", LanguageType::GERMAN},    {"es", LanguageType::SPANISH},
        {"nl", LanguageType::DUTCH},     {"ru", LanguageType::RUSSIAN},   {"ko", LanguageType::KOREAN},
        {"ja", LanguageType::JAPANESE},  {"hu", LanguageType::HUNGARIAN}, {"pt", LanguageType::PORTUGUESE},
        {"ar", LanguageType::ARABIC},    {"nb", LanguageType::NORWEGIAN}, {"pl", LanguageType::POLISH},
        {"tr", LanguageType::TURKISH},   {"uk", LanguageType::UKRAINIAN}, {"ro", LanguageType::ROMANIAN},
        {"bg", LanguageType::BULGARIAN},
    };
    std::string code = languageCodeOf(identifier);
    for (const auto& [name, type] : kTable) {
        // The whole code must match, so "fra" finds no row and gives ENGLISH.
        if (code == name) return type;
    }
    return LanguageType::ENGLISH;
}

} // namespace engine
