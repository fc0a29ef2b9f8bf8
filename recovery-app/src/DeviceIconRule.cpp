/*
 * Tests whether a device fits a rule: each named property must exist and match its pattern, so a
 * rule without conditions fits any device.
 */
#include "recovery-app/DeviceIconRule.h"

#include "framework/RegexMatch.h"
#include "framework/RegexMatcher.h"
#include "framework/TranslationVariables.h"

bool DeviceIconRule::holds(const Translation::Variables& properties) const {
    for (const auto& [name, pattern] : m_conditions) {
        if (!properties.has(name)) return false;
        RegexMatch match;
        if (!match.match(RegexMatcher(pattern, false), properties.get(name))) return false;
    }
    return true;
}
