#include "framework/CaseMap.h"

#include <array>
#include <memory>

#include "CaseFoldTable.h"
#include "framework/Utf.h"

namespace Utils {

namespace {

// One slot per 16-bit unit; a unit maps to itself unless a pair says otherwise.
struct CaseMaps {
    std::array<char16_t, 0x10000> lower;
    std::array<char16_t, 0x10000> upper;

    CaseMaps() {
        std::array<bool, 0x10000> hasLower{}, hasUpper{};
        for (uint32_t u = 0; u < 0x10000; ++u) lower[u] = upper[u] = static_cast<char16_t>(u);
        for (const CaseFoldPair* p = kCaseFoldTable; p->source != 0; ++p) {
            // A supplementary source or target can never equal a 16-bit unit.
            if (p->source <= 0xFFFF && !hasLower[p->source]) {
                hasLower[p->source] = true;
                lower[p->source] = static_cast<char16_t>(p->target & 0xFFFF);
            }
            if (p->target <= 0xFFFF && !hasUpper[p->target]) {
                hasUpper[p->target] = true;
                upper[p->target] = static_cast<char16_t>(p->source & 0xFFFF);
            }
        }
    }
};

const CaseMaps& maps() {
    // Built once; the initialisation of a local static is thread-safe.
    static const std::unique_ptr<const CaseMaps> instance = std::make_unique<const CaseMaps>();
    return *instance;
}

// Built during start-up as well, so the first mapping call pays nothing.
[[maybe_unused]] const bool g_mapsBuilt = (maps(), true);

std::u16string mapUnits(const std::u16string& text, const std::array<char16_t, 0x10000>& map) {
    std::u16string out(text);
    for (char16_t& unit : out) unit = map[unit];
    return out;
}

}  // namespace

std::u16string toLowerUnicode(const std::u16string& text) { return mapUnits(text, maps().lower); }

std::u16string toUpperUnicode(const std::u16string& text) { return mapUnits(text, maps().upper); }

std::string toLowerUnicode(const std::string& text) { return toUTF8(toLowerUnicode(fromUTF8(text))); }

std::string toUpperUnicode(const std::string& text) { return toUTF8(toUpperUnicode(fromUTF8(text))); }

bool isLowerUnicode(const std::u16string& text) { return text == toLowerUnicode(text); }

bool isUpperUnicode(const std::u16string& text) { return text == toUpperUnicode(text); }

bool isLowerUnicode(const std::string& text) { return text == toLowerUnicode(text); }

bool isUpperUnicode(const std::string& text) { return text == toUpperUnicode(text); }

}  // namespace Utils
