/*
 * Lower-cases UTF-8 text one code point at a time: decode reads it, the C library maps it under a
 * private locale, and encode writes it back. The result can differ in byte length from the input,
 * since a mapped code point may need more or fewer bytes.
 */
#include "TextCase.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace FileInf {

namespace {

// A private locale, so the mapping does not depend on the process's global one.
locale_t utf8Locale() {
    // Built once on first use and kept for the life of the process; the plain "C" locale stands in
    // where "C.UTF-8" is not installed.
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t(nullptr));
    }();
    return locale;
}

// Decodes one code point at text[i]; returns its length in bytes, 0 when the
// bytes there are not valid UTF-8.
size_t decode(const std::string& text, size_t i, char32_t& cp) {
    const auto byte = [&](size_t k) { return uint8_t(text[k]); };
    const uint8_t b0 = byte(i);
    size_t n;
    if (b0 < 0x80) { cp = b0; return 1; }
    if ((b0 & 0xE0) == 0xC0) { n = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; cp = b0 & 0x07; }
    else return 0;
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 89 gives 3, then 0xC9.
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    return n;
}

void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) { out += char(0xC0 | (cp >> 6)); out += char(0x80 | (cp & 0x3F)); }
    else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12)); out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18)); out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F)); out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string toLowerUnicode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        const size_t n = decode(text, i, cp);
        if (n == 0) {
            // Only one byte is passed over, so decoding gets a fresh start at the next.
            out += text[i++];
            continue;
        }
        encode(char32_t(towlower_l(wint_t(cp), utf8Locale())), out);
        i += n;
    }
    return out;
}

}  // namespace FileInf
