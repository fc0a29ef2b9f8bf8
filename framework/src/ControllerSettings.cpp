// Settings with their OEM defaults, files beside the program and path variables.
#include "framework/ConfigNode.h"
#include "framework/Controller.h"
#include "framework/FileSystem.h"
#include "framework/Group.h"
#include "framework/Utf.h"

namespace Application {

namespace {

// Prefix of the OEM entries that serve as defaults: the setting "A/B" has its default at
// "DefaultConfig/A/B".
const char* const kDefaultConfig = "DefaultConfig/";

// The tree's value at `key` when it has that type; null otherwise.
const ConfigValue* typedValue(const ConfigNode* tree, const std::string& key, int32_t type) {
    if (!tree) return nullptr;
    const ConfigValue* value = tree->findValue(key);
    // The type must match exactly and nothing is converted: a text "5" is not found when an
    // integer is asked for, and the search goes on to the OEM default.
    return value && value->getType() == type ? value : nullptr;
}

// The OEM default of `key` when it has that type; null otherwise.
const Variant* typedDefault(const Group& oem, const std::string& key, EVariantType type) {
    const std::string path = kDefaultConfig + key;
    if (!oem.hasValue(path)) return nullptr;
    const Variant& variant = oem.getValue(path).getVariant();
    // Points into the OEM definition, so it must not be kept over a reload.
    return variant.getType() == type ? &variant : nullptr;
}

}  // namespace

bool Controller::hasConfigInt(const std::string& key) const {
    if (!m_configuration) return false;
    return typedValue(m_configuration.get(), key, ConfigValue::Integer) ||
           typedDefault(getOEMRoot(), key, vtInt32);
}

// Three sources are asked in turn: the stored setting, the OEM default, then the caller's
// defaultValue. An entry of another type is passed over like a missing one. The string and float
// versions below work the same way.
int32_t Controller::getConfigInt(const std::string& key, int32_t defaultValue) const {
    if (const ConfigValue* value = typedValue(m_configuration.get(), key, ConfigValue::Integer)) return value->getInt();
    if (const Variant* variant = typedDefault(getOEMRoot(), key, vtInt32)) return variant->getInt();
    return defaultValue;
}

bool Controller::hasConfigString(const std::string& key) const {
    // typedValue() accepts a null tree, so the OEM default is still found while no configuration
    // is loaded.
    return typedValue(m_configuration.get(), key, ConfigValue::Text) || typedDefault(getOEMRoot(), key, vtString);
}

std::string Controller::getConfigString(const std::string& key, const std::string& defaultValue) const {
    if (const ConfigValue* value = typedValue(m_configuration.get(), key, ConfigValue::Text)) return value->getText();
    if (const Variant* variant = typedDefault(getOEMRoot(), key, vtString)) return variant->getString();
    return defaultValue;
}

bool Controller::hasConfigFloat(const std::string& key) const {
    return typedValue(m_configuration.get(), key, ConfigValue::Float) || typedDefault(getOEMRoot(), key, vtFloat);
}

float Controller::getConfigFloat(const std::string& key, float defaultValue) const {
    if (const ConfigValue* value = typedValue(m_configuration.get(), key, ConfigValue::Float)) return value->getFloat();
    if (const Variant* variant = typedDefault(getOEMRoot(), key, vtFloat)) return variant->getFloat();
    return defaultValue;
}

std::string Controller::getSelectedDevice() {
    if (!m_configuration) return std::string();
    // getValue() adds the entry if it is missing, so merely asking can change the tree that is
    // saved later. getString() also turns a stored number into text.
    return m_configuration->getValue("SelectedDevice").getString();
}

// --- Files and folders -------------------------------------------------------------------------

std::string Controller::getExecutablePath() const {
    std::string path = m_applicationExecutablePath + "/" + m_executableName;
    Files::normalizePath(path);
    return path;
}

void Controller::addSearchPath(const std::string& folder) {
    // An empty folder would make findInSearchPaths() look below the root, as "" + "/" + "x" is
    // "/x".
    if (!folder.empty()) m_searchPaths.push_back(folder);
}

void Controller::addSearchPath(const std::u16string& folder) { addSearchPath(Utils::toUTF8(folder)); }

std::string Controller::findInSearchPaths(const std::string& relativePath, bool (*accept)(const std::string&)) const {
    // Folders are tried in the order they were added, and the first hit wins. `accept` decides
    // whether a file or a folder is wanted, and it sees the same normalised path that is returned.
    for (const std::string& folder : m_searchPaths) {
        std::string candidate = folder + "/" + relativePath;
        Files::normalizePath(candidate);
        if (accept(candidate)) return candidate;
    }
    return std::string();
}

std::string Controller::findFile(const std::string& relativePath) const {
    return findInSearchPaths(relativePath, &Files::isFile);
}

std::u16string Controller::findFile(const std::u16string& relativePath) const {
    return Utils::fromUTF8(findFile(Utils::toUTF8(relativePath)));
}

std::string Controller::findFolder(const std::string& relativePath) const {
    return findInSearchPaths(relativePath, &Files::isDirectory);
}

std::u16string Controller::findFolder(const std::u16string& relativePath) const {
    return Utils::fromUTF8(findFolder(Utils::toUTF8(relativePath)));
}

std::string Controller::expandPathVariables(const std::string& text) const {
    const std::pair<const char*, std::string> variables[] = {
        {"APPROOTPATH", m_applicationRootPath},   {"APPRESOURCEPATH", m_applicationResourcePath},
        {"APPEXEPATH", m_applicationExecutablePath}, {"USERDATAPATH", m_userDataPath},
        {"APPUSERDATAPATH", m_appUserDataPath},   {"USERHOMEPATH", m_userHomePath},
        {"EXENAME", m_executableName},            {"EXENAMEPATH", getExecutablePath()},
        {"STARTUPPATH", m_startupPath},
    };
    // With the home "/home/u", "%USERHOMEPATH%/a" has its marks at 0 and 13, and these 14
    // characters are replaced to give "/home/u/a".
    std::string result = text;
    size_t begin = result.find('%');
    while (begin != std::string::npos) {
        const size_t end = result.find('%', begin + 1);
        // A mark without a partner stays in the text as it is.
        if (end == std::string::npos) break;
        const std::string name = result.substr(begin + 1, end - begin - 1);
        std::string value;
        for (const auto& [variable, path] : variables) {
            // The comparison is exact, including upper and lower case.
            if (name == variable) value = path;
        }
        // Unknown names and variables without a value stay in the text with their marks. In
        // "100%%EXENAME%" the marks at 3 and 4 enclose an empty name, so the one at 4 opens
        // EXENAME, and a program called "app" gives "100%app".
        if (value.empty()) {
            begin = end;  // its closing mark may open the next name
            continue;
        }
        result.replace(begin, end - begin + 1, value);
        // The search goes on behind the inserted value, so a "%" inside a path is not expanded
        // again and the loop cannot run for ever on its own output.
        begin = result.find('%', begin + value.size());
    }
    return result;
}

}  // namespace Application
