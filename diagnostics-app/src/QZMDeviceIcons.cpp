/*
 * Chooses a bitmap for each device by rules read from the configuration. build turns each subgroup
 * into a rule made of regex conditions and an image; choose compares the conditions with the
 * properties the device exports and takes the first rule that fits. getImageKey and getImage both
 * go through choose, so they agree on the rule.
 */
#include "diagnosticsapp/QZMDeviceIcons.h"

#include "diagnosticsops/QZMDevice.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/OEMError.h"
#include "framework/RegexMatch.h"
#include "framework/RegexMatcher.h"
#include "framework/TranslationVariables.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "widgets/SkinReaders.h"

namespace QZMIcons {

namespace {

bool matches(const std::string& pattern, const std::string& subject) {
    RegexMatcher matcher;
    // A pattern that doesn't compile counts as no match.
    if (!matcher.compile(pattern, false, false)) return false;
    RegexMatch match;
    return match.match(matcher, subject);
}

}  // namespace

void DeviceIcons::build(const Group& group) {
    // Byte-wise by name; of equal names the later group wins.
    std::map<std::string, const Group*> ordered;
    // The map order is also the order in which choose tries the rules: a group named "10" comes
    // before one named "2".
    for (int32_t g = 0; g < group.getGroupCount(); ++g) {
        const Group& rule = group.getGroupAt(g);
        ordered[rule.getName()] = &rule;
    }
    for (const auto& [name, ruleGroup] : ordered) {
        auto rule = std::make_unique<DeviceIconRule>();
        for (int32_t v = 0; v < ruleGroup->getValueCount(); ++v) {
            const Value& value = ruleGroup->getValueAt(v);
            if (value.getVariant().getType() != vtString) continue;
            const std::string& pattern = value.getVariant().getString();
            RegexMatcher check;
            if (!check.compile(pattern, false, false)) {
                KX_LOG(Log::llError) << value.getPath() << " isn't a valid regex";
                // One bad pattern ends the whole build; rules added before it stay in m_rules.
                throw OEM::OEMError("Invalid regex");
            }
            // The value's name is the device variable to test, and its text is the pattern.
            rule->conditions[value.getName()] = pattern;
        }
        const Value& image = ruleGroup->getValue("Image");
        rule->bitmap = WXUtils::loadBitmap(image);
        rule->imageKey = image.getPath();
        m_rules.push_back(std::move(rule));
    }
}

const DeviceIconRule* DeviceIcons::choose(const QZMDevice& device) {
    const auto cached = m_cache.find(device.getIdentifier());
    // The cache holds positions in m_rules, so the rules must not be reordered or removed once
    // devices have been looked up. A known identifier keeps its rule without its properties being
    // read again.
    if (cached != m_cache.end()) return m_rules[cached->second].get();
    Translation::Variables variables;
    device.exportProperties(variables);
    for (size_t index = 0; index < m_rules.size(); ++index) {
        // Every condition must hold, and a variable the device doesn't export fails its condition.
        // A rule without conditions fits each device, so rules sorted after it are not reached.
        bool all = true;
        for (const auto& [variable, pattern] : m_rules[index]->conditions) {
            if (!variables.has(variable) || !matches(pattern, variables.get(variable))) {
                all = false;
                break;
            }
        }
        if (!all) continue;
        m_cache[device.getIdentifier()] = index;
        return m_rules[index].get();
    }
    // A miss isn't cached, so the device is tested again at the next call.
    return nullptr;
}

std::string DeviceIcons::getImageKey(const QZMDevice& device) {
    const DeviceIconRule* rule = choose(device);
    return rule ? rule->imageKey : std::string();
}

wxBitmap DeviceIcons::getImage(const QZMDevice& device) {
    const DeviceIconRule* rule = choose(device);
    return rule ? rule->bitmap : wxNullBitmap;
}

}  // namespace QZMIcons
