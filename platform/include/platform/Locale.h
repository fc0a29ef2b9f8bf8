#pragma once
// The user's and the system's language and the user's date and time formats,
// from the C library's locale settings.
//
// The user's locale is the first non-empty of LC_ALL, LC_MESSAGES and LANG in the
// environment; the system's is the same search over the assignments in
// /etc/default/locale. Any thread may call these; nothing is cached.
#include <ctime>
#include <string>

namespace Platform {

// A locale name as language + "/" + country, lower-case: "de_AT.UTF-8@euro"
// gives "de/at", "fr" gives "fr". "C", "POSIX" and empty or malformed names give
// an empty text (no language).
std::string languageIDFromLocaleName(const std::string& localeName);

// languageIDFromLocaleName of the user's or the system's locale; empty when none
// is set or readable.
std::string userLanguageID();
std::string systemLanguageID();

// The locale assignment in effect from the text of a file like /etc/default/locale
// (lines NAME=value, optionally quoted; LC_ALL before LC_MESSAGES before LANG).
std::string localeNameFromAssignments(const std::string& text);

// Calendar fields (tm_year, tm_mon, tm_mday, tm_hour, tm_min, tm_wday are used)
// written in the user's locale: the time of day without seconds, the long date
// (weekday, day, month name, year) and the short date (the locale's order, the
// year always in four digits: 31/07/2008, 07/31/2008). The "C" locale's forms
// when the user's locale cannot be loaded.
std::string formatUserTime(const std::tm& fields);
std::string formatUserDateLong(const std::tm& fields);
std::string formatUserDateShort(const std::tm& fields);

}  // namespace Platform
