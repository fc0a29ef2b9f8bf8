/*
 * Turns locale names into language IDs such as "de/at" and formats times and dates as the user's
 * locale has them. The name comes from the process environment or from the assignments in
 * /etc/default/locale; both ways end in languageIDFromLocaleName, where an empty result means no
 * usable language. The formatters build a UserLocale for each call and pass it to strftime_l, so
 * the process-wide locale stays untouched.
 */
#include "platform/Locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace Platform {

namespace {

std::string lower(std::string text) {
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isLetters(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string environmentLocaleName() {
    // In the order of precedence POSIX gives them; a variable set to an empty value counts as
    // unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return {};
}

// The user's locale, freed when the holder goes away.
class UserLocale {
public:
    UserLocale() {
        // An empty name takes the locale from the environment. If that one is not installed, "C"
        // stands in; should both fail, format and info give empty strings.
        m_locale = ::newlocale(LC_ALL_MASK, "", nullptr);
        if (!m_locale) m_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    }
    ~UserLocale() {
        if (m_locale) ::freelocale(m_locale);
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;

    std::string format(const std::string& pattern, const std::tm& fields) const {
        if (!m_locale) return {};
        char buffer[256];
        // A result that does not fit returns 0 and leaves the buffer unspecified, so building the
        // string from `n` gives an empty one.
        const size_t n = ::strftime_l(buffer, sizeof buffer, pattern.c_str(), &fields, m_locale);
        return std::string(buffer, n);
    }
    std::string info(nl_item item) const { return m_locale ? ::nl_langinfo_l(item, m_locale) : ""; }

private:
    locale_t m_locale = nullptr;
};

// The locale's time format with the seconds (and the separator before them) left out.
std::string timeWithoutSeconds(std::string pattern) {
    // These specifiers hold the seconds inside themselves, so there is nothing to cut out and the
    // whole pattern is replaced.
    if (pattern.empty() || pattern == "%T" || pattern == "%X") return "%H:%M";
    if (pattern == "%r") return "%I:%M %p";
    const size_t at = pattern.find("%S");
    if (at == std::string::npos) return pattern;
    // In "%H:%M:%S" the "%S" is at 6 and a colon precedes it, so three characters go from 5 and
    // "%H:%M" stays. "%I:%M:%S %p" keeps its end and becomes "%I:%M %p".
    const size_t from = (at > 0 && (pattern[at - 1] == ':' || pattern[at - 1] == '.')) ? at - 1 : at;
    pattern.erase(from, at + 2 - from);
    return pattern;
}

// The locale's short date with the year in four digits ("%y" and "%D" give two).
std::string dateWithFullYear(std::string pattern) {
    if (pattern.empty() || pattern == "%x") pattern = "%m/%d/%y";
    // Steps over whole specifiers, so in "%%y" the y stays a plain letter. "%d.%m.%y" becomes
    // "%d.%m.%Y"; after a "%D" is replaced, the walk goes on inside the new text, which has no
    // two-digit year left.
    for (size_t at = 0; (at = pattern.find('%', at)) != std::string::npos && at + 1 < pattern.size(); at += 2) {
        if (pattern[at + 1] == 'y') pattern[at + 1] = 'Y';
        if (pattern[at + 1] == 'D') pattern.replace(at, 2, "%m/%d/%Y");
    }
    return pattern;
}

}  // namespace

// "de_AT.UTF-8" gives "de/at" and "sr@latin" gives "sr". A country that is not all letters is
// dropped, so "es_419" gives "es".
std::string languageIDFromLocaleName(const std::string& localeName) {
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    const size_t underscore = name.find('_');
    const std::string language = name.substr(0, underscore);
    if (!isLetters(language)) return {};
    if (underscore == std::string::npos) return lower(language);
    const std::string country = name.substr(underscore + 1);
    if (!isLetters(country)) return lower(language);
    return lower(language) + "/" + lower(country);
}

// Reads the text line by line without a shell, so the key must match exactly: "export LANG=..." is
// passed over.
std::string localeNameFromAssignments(const std::string& text) {
    std::string found[3];
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t equals = line.find('=', start);
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(start, equals - start);
        std::string value = line.substr(equals + 1);
        while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
        // Only a matching pair of quotes is removed; the size check keeps a lone quote from
        // counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // A later line replaces an earlier one for the same key, even with an empty value.
        // Precedence between the keys is settled after the loop, whatever their order in the text.
        for (int i = 0; i < 3; ++i)
            if (key == names[i]) found[i] = value;
    }
    for (const std::string& value : found)
        if (!value.empty()) return value;
    return {};
}

std::string userLanguageID() { return languageIDFromLocaleName(environmentLocaleName()); }

std::string systemLanguageID() {
    std::ifstream in("/etc/default/locale");
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();  // a read error ends the text instead of throwing
    return languageIDFromLocaleName(localeNameFromAssignments(text.str()));
}

std::string formatUserTime(const std::tm& fields) {
    UserLocale locale;
    return locale.format(timeWithoutSeconds(locale.info(T_FMT)), fields);
}

std::string formatUserDateLong(const std::tm& fields) {
    // "%-d" is the glibc form of the day without padding, as in "Friday, 5 January 2024".
    return UserLocale().format("%A, %-d %B %Y", fields);
}

std::string formatUserDateShort(const std::tm& fields) {
    UserLocale locale;
    return locale.format(dateWithFullYear(locale.info(D_FMT)), fields);
}

}  // namespace Platform
