#include "engine/canvas/FontTexts.h"

#include <cstdlib>

namespace engine {

namespace {

// The classes of the "C" locale, which the patterns were written for.
bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWord(char c) { return isDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

size_t skipSpaces(std::string_view text, size_t i) {
    while (i < text.size() && isSpace(text[i])) ++i;
    return i;
}

// skipSpaces for positions that only move forward: every position inside
// one run of white space gives the run's end without walking it again.
class SpaceSkipper {
public:
    explicit SpaceSkipper(std::string_view text) : _text(text) {}
    size_t operator()(size_t i) {
        if (i < _from || i > _to) {
            _from = i;
            _to = skipSpaces(_text, i);
        }
        return _to;
    }

private:
    std::string_view _text;
    size_t _from = 1, _to = 0;  // empty
};

struct FontMatch {
    size_t sizeBegin = 0, sizeEnd = 0, familyBegin = 0, familyEnd = 0;
};

// The pattern after its integer digits, which end at `digitsEnd`:
// ([\.]\d+)?px\s+([\w-]+|"[\w -]+"$). No backtracking can change its
// outcome: each part stops at a character the next part cannot take.
bool matchFontTail(std::string_view text, size_t digitsEnd, FontMatch* m) {
    const size_t n = text.size();
    size_t p = digitsEnd;
    if (p + 1 < n && text[p] == '.' && isDigit(text[p + 1])) {
        p += 2;
        while (p < n && isDigit(text[p])) ++p;
    }
    m->sizeEnd = p;
    if (text.substr(p, 2) != "px") return false;
    p += 2;
    const size_t family = skipSpaces(text, p);
    if (family == p || family == n) return false;
    if (isWord(text[family]) || text[family] == '-') {
        size_t end = family;
        while (end < n && (isWord(text[end]) || text[end] == '-')) ++end;
        m->familyBegin = family;
        m->familyEnd = end;
        return true;
    }
    if (text[family] != '"') return false;
    size_t end = family + 1;
    while (end < n && (isWord(text[end]) || text[end] == ' ' || text[end] == '-')) ++end;
    if (end == family + 1 || end + 1 != n || text[end] != '"') return false;
    m->familyBegin = family;
    m->familyEnd = n;
    return true;
}

} // namespace

CanvasFontSpec parseCanvasFont(std::string_view text) {
    const size_t n = text.size();
    SpaceSkipper skip(text);
    size_t triedDigits = std::string_view::npos;  // the digit run whose tail failed last
    FontMatch m;
    bool bold = false, found = false;
    for (size_t i = 0; i < n && !found; ++i) {
        // "bold" first, as the optional group prefers it; a failure there
        // falls back to the same start without it.
        if (text.substr(i, 4) == "bold") {
            size_t digits = skipSpaces(text, i + 4);
            size_t end = digits;
            while (end < n && isDigit(text[end])) ++end;
            if (end > digits && matchFontTail(text, end, &m)) {
                m.sizeBegin = digits;
                bold = found = true;
                break;
            }
        }
        const size_t digits = skip(i);
        // Digits that continue a run were tried from the run's start: the
        // tail after the run is the same.
        if (digits == n || !isDigit(text[digits]) || (digits > 0 && isDigit(text[digits - 1])) ||
            digits == triedDigits)
            continue;
        size_t end = digits;
        while (end < n && isDigit(text[end])) ++end;
        if (matchFontTail(text, end, &m)) {
            m.sizeBegin = digits;
            found = true;
        } else {
            triedDigits = digits;
        }
    }
    CanvasFontSpec spec;
    if (found) {
        spec.bold = bold;
        spec.size = std::strtod(std::string(text.substr(m.sizeBegin, m.sizeEnd - m.sizeBegin)).c_str(), nullptr);
        spec.family = std::string(text.substr(m.familyBegin, m.familyEnd - m.familyBegin));
    }
    return spec;
}

std::string fontSourcePath(std::string_view source) {
    const size_t n = source.size();
    SpaceSkipper skip(source);
    // \s*'\s*\) from p; every p of one run of white space ends on the same
    // character, so the last answer serves the whole run.
    size_t lastQuote = std::string_view::npos;
    bool lastAnswer = false;
    auto closesAt = [&](size_t p) {
        const size_t quote = skip(p);
        if (quote != lastQuote) {
            lastQuote = quote;
            if (quote < n && source[quote] == '\'') {
                const size_t paren = skipSpaces(source, quote + 1);
                lastAnswer = paren < n && source[paren] == ')';
            } else {
                lastAnswer = false;
            }
        }
        return lastAnswer;
    };
    // Positions from which the lazy group was seen to fail: no closing
    // anywhere up to the line end (or the end) that stopped it. A later
    // "url(" whose group starts in there fails the same way.
    size_t failedFrom = 1, failedTo = 0;
    for (size_t i = source.find("url("); i != std::string_view::npos; i = source.find("url(", i + 1)) {
        const size_t quote = skipSpaces(source, i + 4);
        if (quote == n || source[quote] != '\'') continue;
        // The greedy \s* after the quote keeps all it can: giving some back
        // to the group cannot help, since from inside that run the group
        // meets the same closing or the same line end.
        const size_t begin = skipSpaces(source, quote + 1);
        if (begin >= failedFrom && begin <= failedTo) continue;
        size_t p = begin;
        for (;;) {
            if (closesAt(p)) return std::string(source.substr(begin, p - begin));
            // "." takes any character but the line ends.
            if (p == n || source[p] == '\n' || source[p] == '\r') break;
            ++p;
        }
        failedFrom = begin;
        failedTo = p;
    }
    return std::string();
}

} // namespace engine
