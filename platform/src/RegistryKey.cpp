/*
 * Keeps a tree of keys in memory, where each node owns its subkeys through unique_ptr and stores
 * its values beside them by name. Lookups hand out pointers into the node's own maps, so a result
 * is good only while that entry and its parent keys exist. Copies are deep and comparison is
 * recursive, while moves pass the maps on without cloning a node.
 */
#include "platform/RegistryKey.h"

#include <utility>

namespace Platform {

RegistryKey::RegistryKey() = default;

// A unique_ptr cannot be copied, so each child is cloned through this same constructor, as deep as
// the tree goes.
RegistryKey::RegistryKey(const RegistryKey& other) : m_values(other.m_values) {
    for (const auto& [name, key] : other.m_subkeys) m_subkeys.emplace(name, std::make_unique<RegistryKey>(*key));
}

RegistryKey& RegistryKey::operator=(const RegistryKey& other) {
    if (this != &other) {
        // The copy is complete before either member changes, so a failed allocation leaves this
        // key as it was. It also allows assigning from one of this key's own subkeys, which the
        // next line destroys.
        RegistryKey copy(other);
        m_subkeys = std::move(copy.m_subkeys);
        m_values = std::move(copy.m_values);
    }
    return *this;
}

RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;
RegistryKey::~RegistryKey() = default;

bool RegistryKey::operator==(const RegistryKey& other) const {
    if (m_values != other.m_values || m_subkeys.size() != other.m_subkeys.size()) return false;
    // The sizes are equal here, so this iterator cannot run past the end.
    auto it = other.m_subkeys.begin();
    for (const auto& [name, key] : m_subkeys) {
        if (name != it->first || !(*key == *it->second)) return false;
        ++it;
    }
    return true;
}

std::vector<std::string> RegistryKey::getSubkeyNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_subkeys) names.push_back(entry.first);
    return names;
}

std::vector<std::string> RegistryKey::getValueNames() const {
    std::vector<std::string> names;
    for (const auto& entry : m_values) names.push_back(entry.first);
    return names;
}

const RegistryKey* RegistryKey::openSubkey(const std::string& name) const {
    const auto it = m_subkeys.find(name);
    return it == m_subkeys.end() ? nullptr : it->second.get();
}

RegistryKey* RegistryKey::openSubkey(const std::string& name) {
    const auto it = m_subkeys.find(name);
    return it == m_subkeys.end() ? nullptr : it->second.get();
}

RegistryKey& RegistryKey::createSubkey(const std::string& name) {
    // A new name first gets a null slot; an existing subkey comes back with its content untouched.
    auto& slot = m_subkeys[name];
    if (!slot) slot = std::make_unique<RegistryKey>();
    return *slot;
}

bool RegistryKey::deleteSubkey(const std::string& name) { return m_subkeys.erase(name) > 0; }

const RegistryData* RegistryKey::queryValue(const std::string& name) const {
    const auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

void RegistryKey::setValue(const std::string& name, uint32_t type, std::string bytes) {
    m_values[name] = RegistryData{type, std::move(bytes)};
}

bool RegistryKey::deleteValue(const std::string& name) { return m_values.erase(name) > 0; }

}  // namespace Platform
