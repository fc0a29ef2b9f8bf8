/*
 * Keeps named text values for translations and fills them from booleans, numbers, result codes and
 * times. Reads start at the set itself and climb the parent chain, while writes touch just the set
 * they are called on. insert() keeps an existing value and assign() overwrites it; the set and
 * assign helpers differ in the same way, and both date helpers share writeDateTime().
 */
#include "framework/TranslationVariables.h"

#include <ctime>

#include "framework/TimeUtils.h"
#include "platform/Locale.h"

namespace Translation {

namespace {

const std::string kEmptyText;

const char* const kWeekDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Stores the entries through `put` (insert or assign) in their fixed order.
template <typename Put>
void writeDateTime(const std::string& prefix, int64_t time, bool local, Put put) {
    const Utils::TimeFields fields = local ? Utils::toLocalFields(time) : Utils::toUTCFields(time);
    put(prefix + "Year", std::to_string(fields.year));
    put(prefix + "Month", std::to_string(fields.month + 1));
    put(prefix + "Day", std::to_string(fields.day));
    put(prefix + "Hour", std::to_string(fields.hour));
    put(prefix + "Minute", std::to_string(fields.minute));
    put(prefix + "Second", std::to_string(fields.second));
    // A weekday out of range gives an empty text instead of an access outside the table.
    put(prefix + "WeekDay", fields.weekday >= 0 && fields.weekday < 7 ? kWeekDays[fields.weekday] : "");
    // The time is in microseconds, so 3500000 gives 3. This entry does not depend on local.
    put(prefix + "TimeStamp", std::to_string(time / 1000000));

    // tm counts years from 1900, so 2024 becomes 124; its month is zero-based like fields.month.
    // Members not set here stay zero.
    std::tm tm{};
    tm.tm_year = fields.year - 1900;
    tm.tm_mon = fields.month;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = fields.second;
    tm.tm_wday = fields.weekday;
    put(prefix + "Time", Platform::formatUserTime(tm));
    put(prefix + "DateLong", Platform::formatUserDateLong(tm));
    put(prefix + "DateShort", Platform::formatUserDateShort(tm));
}

}  // namespace

// The nearest set wins. A missing name and an empty value look alike here; has() tells them apart.
const std::string& Variables::get(const std::string& name) const {
    for (const Variables* set = this; set; set = set->m_parent) {
        auto it = set->m_entries.find(name);
        if (it != set->m_entries.end()) return it->second;
    }
    return kEmptyText;
}

bool Variables::has(const std::string& name) const {
    for (const Variables* set = this; set; set = set->m_parent)
        if (set->m_entries.count(name)) return true;
    return false;
}

// Returns false and keeps the old value if this set has the name. A parent's entry does not count
// and is hidden from get() afterwards.
bool Variables::insert(const std::string& name, const std::string& value) {
    return m_entries.emplace(name, value).second;
}

void Variables::assign(const std::string& name, const std::string& value) { m_entries[name] = value; }

void setVariable(const std::string& name, Variables& set, const std::string& value) { set.insert(name, value); }

void setVariableBool(Variables& set, const std::string& name, bool value) {
    setVariable(name, set, value ? "true" : "false");
}

void setVariableResultCode(Variables& set, const std::string& name, ResultCode code) {
    setVariable(name, set, ResultCodes::getName(code));
}

void assignVariableValue(Variables& set, const std::string& name, int32_t value) {
    set.assign(name, std::to_string(value));
}

void assignVariableValue(Variables& set, const std::string& name, int64_t value) {
    set.assign(name, std::to_string(value));
}

void setDateTimeVariables(Variables& set, const std::string& prefix, int64_t time, bool local) {
    writeDateTime(prefix, time, local, [&set](const std::string& name, const std::string& value) {
        set.insert(name, value);
    });
}

void assignDateTimeVariables(Variables& set, const std::string& prefix, int64_t time, bool local) {
    writeDateTime(prefix, time, local, [&set](const std::string& name, const std::string& value) {
        set.assign(name, value);
    });
}

}  // namespace Translation
