/*
 * Turns two numeric Windows system fields into report text, with the decimal value first and then
 * the names known for it.
 */
#include "framework/SystemReport.h"

#include <cstdio>

namespace Application {

std::string formatProductType(uint8_t productType) {
    const char* name = "";
    switch (productType) {
    case 1: name = "NT_WORKSTATION"; break;
    case 2: name = "DOMAIN_CONTROLLER"; break;
    case 3: name = "NT_SERVER"; break;
    // An unlisted value keeps the empty name, so 7 becomes "7 " with a trailing space.
    default: break;
    }
    return std::to_string(productType) + " " + name;
}

std::string formatSuiteMask(uint16_t suiteMask) {
    static const struct {
        const char* name;
        uint16_t bit;
    } kSuites[] = {
        {"BACKOFFICE", 0x0004},   {"BLADE", 0x0400},       {"COMPUTE_SERVER", 0x4000},
        {"DATACENTER", 0x0080},   {"ENTERPRISE", 0x0002},  {"EMBEDDEDNT", 0x0040},
        {"PERSONAL", 0x0200},     {"SINGLEUSERTS", 0x0100}, {"SMALLBUSINESS", 0x0001},
        {"SMALLBUSINESS_RESTRICTED", 0x0020}, {"STORAGE_SERVER", 0x2000}, {"TERMINAL", 0x0010},
        {"WH_SERVER", 0x8000},
    };
    std::string text = std::to_string(suiteMask) + " -";
    uint16_t left = suiteMask;
    for (const auto& suite : kSuites) {
        if (suiteMask & suite.bit) {
            text += " ";
            text += suite.name;
            left = static_cast<uint16_t>(left & ~suite.bit);
        }
    }
    // Bits without a table entry are kept as one hex number: 0x0802 gives "2050 - ENTERPRISE
    // 0x0800". Names follow the table's order, not the bit order.
    if (left) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " 0x%04x", left);
        text += hex;
    }
    return suiteMask == 0 ? text + " " : text;
}

}  // namespace Application
