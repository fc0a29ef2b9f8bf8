/*
 * Builds the text of small translation files in memory: the caller gives an ID and value list,
 * which is escaped and set into a fixed XML frame.
 */
#pragma once
// Builders of translation files (".lng") for the translation tests.
#include <string>
#include <utility>
#include <vector>

namespace TranslationFiles {

using Strings = std::vector<std::pair<std::string, std::string>>;  // ID, value

// Works byte by byte, so UTF-8 sequences pass through unchanged, and so does a newline.
inline std::string escapeXML(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// `header` holds extra attributes of the root, e.g. ParentID="de".
inline std::string makeLng(const std::string& language, const std::string& country, const Strings& strings,
                           const std::string& header = "") {
    // Language, country and header go in unescaped, so they must already be valid attribute text.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Translation ISOLanguageID=\"" + language +
                      "\" ISOCountryID=\"" + country + "\" EnglishLanguageName=\"L-" + language +
                      "\" EnglishCountryName=\"C-" + country + "\" LocalLanguageName=\"LL-" + language +
                      "\" LocalCountryName=\"\" WindowsLocaleID=\"1031\" " + header + ">\n<Strings>\n";
    // Strings is a list, not a map, so a repeated ID is written twice, which the duplicate ID test
    // needs.
    for (const auto& [id, value] : strings)
        xml += "<String ID=\"" + escapeXML(id) + "\" Value=\"" + escapeXML(value) + "\"/>\n";
    return xml + "</Strings>\n</Translation>\n";
}

}  // namespace TranslationFiles
