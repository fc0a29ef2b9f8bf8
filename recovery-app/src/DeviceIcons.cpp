/*
 * Picks a device's icon from the rules in the OEM file. The constructor turns each subgroup into a
 * rule with a bitmap and regex conditions; getIcon exports the device's properties and takes the
 * first rule that holds, so the order of the groups decides. The rule found is remembered by
 * device name, and later calls skip the export.
 */
#include "recovery-app/DeviceIcons.h"

#include <utility>

#include "engine/Source.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/OEMError.h"
#include "framework/RegexMatcher.h"
#include "framework/TranslationVariables.h"
#include "recovery-app/BitmapLoader.h"

DeviceIcons::DeviceIcons(const Group& group, DevicePropertyExporter exporter) : m_exporter(std::move(exporter)) {
    for (int32_t g = 0; g < group.getGroupCount(); ++g) {
        const Group& ruleGroup = group.getGroupAt(g);
        DeviceIconRule::Conditions conditions;
        for (int32_t v = 0; v < ruleGroup.getValueCount(); ++v) {
            const Value& value = ruleGroup.getValueAt(v);
            if (value.getVariant().getType() != vtString) continue;
            const std::string& pattern = value.getVariant().getString();
            // Compiled only to refuse a bad OEM file at start-up; matching compiles again.
            if (!RegexMatcher(pattern, false).isValid()) {
                KX_LOG(Log::llError) << value.getPath() << " isn't a valid regex";
                throw OEM::OEMError("Invalid regex");
            }
            conditions[value.getName()] = pattern;
        }
        m_rules.emplace_back(KXApp::loadOEMBitmap(ruleGroup.getValue("Image")), std::move(conditions));
    }
}

wxBitmap DeviceIcons::getIcon(const KX::Source* source) {
    const char* name = source ? source->getName() : "VIRTUALDEVICE";
    const std::string identifier = name ? name : "";
    const auto remembered = m_remembered.find(identifier);
    if (remembered != m_remembered.end()) return m_rules[remembered->second].getBitmap();

    Translation::Variables properties;
    // Null stands for the virtual device, which has only this property: a rule that names another
    // one fails for it.
    if (!source)
        Translation::setVariableValue(properties, "DeviceClass", 3);
    else if (m_exporter)
        m_exporter(properties, *source);
    for (uint32_t position = 0; position < m_rules.size(); ++position) {
        if (!m_rules[position].holds(properties)) continue;
        // Only a hit is remembered. A device that fits no rule is tried again at the next call.
        m_remembered[identifier] = position;
        return m_rules[position].getBitmap();
    }
    return wxBitmap();
}
