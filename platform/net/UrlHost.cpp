/*
 * Turns the host text of a URL into a kind, a number where it is an address, and one canonical
 * spelling. parseHost picks the route: brackets lead to the IPv6 parser, an opaque host is only
 * percent-encoded, and other text is percent-decoded, passed through domainToAscii and then tested
 * for being IPv4. Addresses are written back from their parsed numbers, so different spellings of
 * one address end in the same text. An ICU handle, opened when first needed, is kept between
 * calls.
 */
#include "platform/net/UrlHost.h"

#include <unicode/uidna.h>

#include <cstdlib>
#include <optional>

namespace platform::net {

namespace {

// Takes an int so that the -1 parseIpv6 uses for the end of input can be passed in and simply
// fails the test.
bool isAsciiDigit(int c) { return c >= '0' && c <= '9'; }
bool isAsciiHexDigit(int c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only valid for a hex digit; callers test with isAsciiHexDigit first. Setting bit 0x20 folds
// case: 'F' becomes 'f', which gives 15.
int hexValue(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool fail(std::string* why, const char* reason) {
    if (why) *why = reason;
    return false;
}

bool isForbiddenHostCodePoint(unsigned char c) {
    switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>':
    case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}
// Stricter than the set for opaque hosts: '%' is refused too, because a domain has already been
// percent-decoded when it is tested.
bool isForbiddenDomainCodePoint(unsigned char c) {
    return isForbiddenHostCodePoint(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// Fills pieces from the left and notes in compress the index just after a "::"; the pieces behind
// it are moved to the right end at the close. *out is written only on success.
bool parseIpv6(std::string_view input, std::array<uint16_t, 8>* out, std::string* why) {
    std::array<uint16_t, 8> address{};
    int pieceIndex = 0;
    int compress = -1;
    size_t p = 0;
    const size_t n = input.size();
    auto at = [&](size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return fail(why, "an IPv6 address that starts with one ':'");
        p += 2;
        // The "::" itself takes one piece, left at zero, so it stands for at least one zero piece.
        compress = ++pieceIndex;
    }
    while (at(p) != -1) {
        // Tested before each piece is read, which also keeps the writes to address[pieceIndex]
        // below inside the array.
        if (pieceIndex == 8) return fail(why, "an IPv6 address of more than eight pieces");
        if (at(p) == ':') {
            if (compress != -1) return fail(why, "an IPv6 address with two '::'");
            ++p;
            compress = ++pieceIndex;
            continue;
        }
        unsigned value = 0, length = 0;
        // At most four digits are taken; a fifth is then met where ':' or the end is expected, and
        // is refused as a bad character.
        while (length < 4 && isAsciiHexDigit(at(p))) {
            value = value * 16 + unsigned(hexValue(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return fail(why, "an IPv4 part without a number");
            // The digits just read as hexadecimal belong to a decimal number, so step back and
            // read them again.
            p -= length;
            // The four numbers fill two pieces, so index 6 is the last place they can start.
            if (pieceIndex > 6) return fail(why, "an IPv4 part too far into an IPv6 address");
            int numbersSeen = 0;
            while (at(p) != -1) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4) ++p;
                    else return fail(why, "a bad IPv4 part in an IPv6 address");
                }
                if (!isAsciiDigit(at(p))) return fail(why, "a bad IPv4 part in an IPv6 address");
                while (isAsciiDigit(at(p))) {
                    const int number = at(p) - '0';
                    if (ipv4Piece == -1) ipv4Piece = number;
                    else if (ipv4Piece == 0) return fail(why, "a leading zero in an IPv4 part of an IPv6 address");
                    else ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255) return fail(why, "an IPv4 part above 255 in an IPv6 address");
                    ++p;
                }
                // Two numbers share a piece, the first in the high byte: 192.168 gives 192 * 256 +
                // 168, or 0xc0a8.
                address[size_t(pieceIndex)] = uint16_t(address[size_t(pieceIndex)] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
            }
            if (numbersSeen != 4) return fail(why, "an IPv4 part of fewer than four numbers");
            // The IPv4 part has stored its own pieces and must come last, so leave before value is
            // stored.
            break;
        } else if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return fail(why, "an IPv6 address that ends with one ':'");
        } else if (at(p) != -1) {
            return fail(why, "a bad character in an IPv6 address");
        }
        address[size_t(pieceIndex)] = uint16_t(value);
        ++pieceIndex;
    }
    // Moves the pieces after the "::" to the end, last one first. For "1::2" the array is 1,0,2
    // with compress 2 and pieceIndex 3, so one swap exchanges index 2 with index 7 and leaves
    // zeros between.
    if (compress != -1) {
        int swaps = pieceIndex - compress;
        pieceIndex = 7;
        while (pieceIndex != 0 && swaps > 0) {
            std::swap(address[size_t(pieceIndex)], address[size_t(compress + swaps - 1)]);
            --pieceIndex;
            --swaps;
        }
    } else if (pieceIndex != 8) {
        return fail(why, "an IPv6 address of fewer than eight pieces");
    }
    *out = address;
    return true;
}

// An IPv4 number in decimal, octal (leading 0) or hexadecimal (0x); held
// at 2^32 when larger (which no address accepts).
std::optional<uint64_t> parseIpv4Number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    unsigned radix = 10;
    // The prefix tests need two characters, so a lone "0" stays decimal and reads as 0.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // Only a bare "0x" or "0X" gets here, and it counts as zero.
    if (input.empty()) return 0;
    uint64_t value = 0;
    for (char ch : input) {
        const int c = static_cast<unsigned char>(ch);
        int digit;
        if (radix == 16 && isAsciiHexDigit(c)) digit = hexValue(c);
        else if (radix == 10 && isAsciiDigit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        else return std::nullopt;
        value = value * radix + unsigned(digit);
        // Capping at each digit keeps the next multiplication far from overflowing 64 bits,
        // however long the text is.
        if (value > (uint64_t(1) << 32)) value = uint64_t(1) << 32;
    }
    return value;
}

// Returns at least one part, so callers may use back() freely; empty text gives one empty part and
// "a." gives "a" and "". The views point into the caller's text.
std::vector<std::string_view> splitOnDots(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

// Decides whether a host must be an IPv4 address, by its last label; one trailing dot is ignored.
// Once this is true there is no way back to a name: "foo.0x10" goes to parseIpv4 and fails there.
bool endsInNumber(std::string_view input) {
    std::vector<std::string_view> parts = splitOnDots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parseIpv4Number(last).has_value();
}

bool parseIpv4(std::string_view input, uint32_t* out, std::string* why) {
    std::vector<std::string_view> parts = splitOnDots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail(why, "an IPv4 address of more than four parts");
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        std::optional<uint64_t> number = parseIpv4Number(part);
        if (!number) return fail(why, "an IPv4 address with a part that is not a number");
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return fail(why, "an IPv4 address with a part above 255");
    // The last part fills all the bytes the earlier parts leave: with two parts the limit is 2^24,
    // with four it is 2^8.
    if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size())))) return fail(why, "an IPv4 address too large");
    uint64_t address = numbers.back();
    // For "127.1" this adds 127 << 24 to 1, giving 127.0.0.1.
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    *out = uint32_t(address);
    return true;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

// Plain ASCII names skip ICU and are only lower-cased. Both routes then meet the same checks for
// an empty result and forbidden characters, and *out is set only if they pass.
bool domainToAscii(const std::string& domain, std::string* out, std::string* why) {
    bool plain = isAscii(domain);
    if (plain) {
        for (std::string_view label : splitOnDots(domain)) {
            // An "xn--" label, in either case, holds encoded text that IDNA has to validate, so
            // the name is not plain.
            if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
                label[3] == '-')
                plain = false;
        }
    }
    std::string result;
    if (plain) {
        result = domain;
        for (char& c : result)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    } else {
        // UTS #46: non-transitional, joiners and bidi checked, no STD3
        // rules; hyphens and DNS lengths are not judged (the URL Standard
        // turns CheckHyphens and VerifyDnsLength off).
        static UIDNA* const idna = [] {
            UErrorCode status = U_ZERO_ERROR;
            UIDNA* made = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                          &status);
            // The result is kept for the life of the process, so a failed opening makes each later
            // name that needs IDNA fail as well.
            return U_SUCCESS(status) ? made : nullptr;
        }();
        if (!idna) return fail(why, "IDNA is not available");
        // ICU reports these flags even though the standard does not want them judged; they are
        // masked out below.
        constexpr uint32_t kNotJudged = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
        result.resize(domain.size() * 4 + 64);
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), int32_t(domain.size()), result.data(),
                                                          int32_t(result.size()), &info, &status);
            // On overflow ICU returns the length it needs, so one retry with that size is enough.
            if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
                result.resize(size_t(length) + 1);
                continue;
            }
            if (U_FAILURE(status)) return fail(why, "a name IDNA cannot read");
            // Refusals by IDNA come in info.errors while status still says success, so both have
            // to be looked at.
            if ((info.errors & ~kNotJudged) != 0) return fail(why, "a name IDNA refuses");
            result.resize(size_t(length));
            break;
        }
    }
    if (result.empty()) return fail(why, "an empty host");
    // Runs on the finished name because decoding can bring such characters in: "a%2Fb" arrives
    // here as "a/b".
    for (char c : result)
        if (isForbiddenDomainCodePoint(static_cast<unsigned char>(c)))
            return fail(why, "a host holding a character no name may hold");
    *out = std::move(result);
    return true;
}

std::string serializeIpv4(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::string serializeIpv6(const std::array<uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        if (address[size_t(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[size_t(j)] == 0) ++j;
        if (j - i > bestLength) {
            bestLength = j - i;
            compress = i;
        }
        i = j;
    }
    std::string out;
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[size_t(i)] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // Past the first piece, the piece before has already written one ':', so one more
            // completes the "::".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "%x", address[size_t(i)]);
        out += hex;
        if (i != 7) out += ':';
    }
    return out;
}

// On failure out->kind and out->text are left as they were; use *out only after true.
bool parseHost(std::string_view input, bool opaque, ParsedHost* out, std::string* why) {
    if (!input.empty() && input[0] == '[') {
        // A lone "[" fails here too, so the length minus two below cannot wrap.
        if (input.back() != ']') return fail(why, "an IPv6 address without its ']'");
        if (!parseIpv6(input.substr(1, input.size() - 2), &out->ipv6, why)) return false;
        out->kind = Url::HostKind::IPv6;
        out->text = "[" + serializeIpv6(out->ipv6) + "]";
        return true;
    }
    if (opaque) {
        std::string text;
        static const char* hex = "0123456789ABCDEF";
        for (char ch : input) {
            const auto c = static_cast<unsigned char>(ch);
            if (isForbiddenHostCodePoint(c)) return fail(why, "a host holding a character no host may hold");
            // Other bytes are kept, '%' among them, so existing escapes are not encoded twice.
            // Each byte of a UTF-8 character is escaped by itself: 0xC3 becomes "%C3".
            if (c < 0x20 || c > 0x7e) {
                text += '%';
                text += hex[c >> 4];
                text += hex[c & 15];
            } else {
                text += char(c);
            }
        }
        out->kind = text.empty() ? Url::HostKind::Empty : Url::HostKind::Opaque;
        out->text = std::move(text);
        return true;
    }
    std::string ascii;
    if (!domainToAscii(Url::percentDecode(input), &ascii, why)) return false;
    // Tested after decoding and IDNA, so that an address written with escapes is still found:
    // "%31" becomes "1" and then 0.0.0.1.
    if (endsInNumber(ascii)) {
        if (!parseIpv4(ascii, &out->ipv4, why)) return false;
        out->kind = Url::HostKind::IPv4;
        out->text = serializeIpv4(out->ipv4);
        return true;
    }
    out->kind = Url::HostKind::Domain;
    out->text = std::move(ascii);
    return true;
}

} // namespace platform::net
