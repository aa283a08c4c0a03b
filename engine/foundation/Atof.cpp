/*
 * Parses decimal text into a double independently of the process locale. Text with up to seven
 * decimals is converted as it stands; a longer fraction is first shortened in a copy that keeps
 * the exponent.
 */
#include "engine/foundation/Atof.h"

#include "engine/foundation/Log.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace engine::utils {

namespace {

constexpr int kKeptDecimals = 7;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// strtod follows LC_NUMERIC; numbers in files always use a point.
locale_t cLocale() {
    // Created once and kept; a failed creation is kept too, and each parse then gives 0.0.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return locale;
}

double parseInCLocale(const char* text) {
    locale_t locale = cLocale();
    FAIL_IF(locale == locale_t(0), 0.0, "no C locale object");
    return strtod_l(text, nullptr, locale);
}

} // namespace

double atof(const char* text) {
    if (!text) return 0.0;
    const char* point = std::strchr(text, '.');
    if (!point) return parseInCLocale(text);

    const char* fractionEnd = point + 1;
    while (isDigit(*fractionEnd)) ++fractionEnd;
    if (fractionEnd - (point + 1) <= kKeptDecimals) return parseInCLocale(text);

    // Drop the extra decimals but carry a well-formed exponent over.
    const char* exponentEnd = fractionEnd;
    if (*exponentEnd == 'e' || *exponentEnd == 'E') {
        const char* p = exponentEnd + 1;
        if (*p == '+' || *p == '-') ++p;
        // An e with no digits after it is not an exponent, so it is left out of the copy.
        if (isDigit(*p)) {
            while (isDigit(*p)) ++p;
            exponentEnd = p;
        }
    }
    // Cut, not rounded: "3.14159265358e2" becomes "3.1415926e2", which is 314.15926.
    std::string cut(text, point + 1 + kKeptDecimals);
    cut.append(fractionEnd, exponentEnd);
    return parseInCLocale(cut.c_str());
}

} // namespace engine::utils
