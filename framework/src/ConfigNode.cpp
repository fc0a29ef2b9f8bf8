/*
 * Keeps a tree of named nodes and values that is addressed by paths such as "a/b/v". A node owns
 * its children and values in vectors, which keep the order of insertion, and mirrors them in maps
 * of raw pointers for the lookup by name, so both must change together. The find calls return null
 * for what is missing, while getNode() and getValue() create it. A returned pointer or reference
 * lasts until its node or value is removed.
 */
#include "framework/ConfigNode.h"

#include <utility>

namespace {

// Non-empty components of a path, in order.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> components;
    size_t start = 0;
    // Empty components fall out because a slash at `start` adds nothing: "a//b" gives "a" (start
    // 0, slash 1), nothing (2, 2) and "b" (3, 4), then start is 5 and the loop ends.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

template <class T>
T* at(const std::vector<std::unique_ptr<T>>& items, int32_t index) {
    // The sign is tested before the cast, as a negative index would turn into a huge size_t.
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
    return items[static_cast<size_t>(index)].get();
}

}  // namespace

ConfigNode::ConfigNode(std::string name) : m_name(std::move(name)) {}

ConfigNode::~ConfigNode() = default;

ConfigNode* ConfigNode::child(const std::string& name) const {
    const auto found = m_childByName.find(name);
    return found == m_childByName.end() ? nullptr : found->second;
}

ConfigValue* ConfigNode::value(const std::string& name) const {
    const auto found = m_valueByName.find(name);
    return found == m_valueByName.end() ? nullptr : found->second;
}

// An empty path, or one of slashes only, has no components and yields this node itself.
ConfigNode* ConfigNode::findNode(const std::string& path) {
    ConfigNode* node = this;
    for (const std::string& name : componentsOf(path))
        if (!(node = node->child(name))) return nullptr;
    return node;
}

const ConfigNode* ConfigNode::findNode(const std::string& path) const {
    // The cast holds as long as the non-const overload changes nothing.
    return const_cast<ConfigNode*>(this)->findNode(path);
}

ConfigNode& ConfigNode::getNode(const std::string& path) {
    ConfigNode* node = this;
    for (const std::string& name : componentsOf(path)) {
        ConfigNode* next = node->child(name);
        if (!next) {
            node->m_children.push_back(std::make_unique<ConfigNode>(name));
            // The node lives on the heap, so this pointer stays valid when m_children grows and
            // moves its unique_ptrs.
            next = node->m_children.back().get();
            node->m_childByName.emplace(name, next);
        }
        node = next;
    }
    return *node;
}

bool ConfigNode::hasNode(const std::string& path) const { return findNode(path) != nullptr; }

bool ConfigNode::removeNode(const std::string& path) {
    std::vector<std::string> components = componentsOf(path);
    // A node cannot remove itself, since only its parent owns it.
    if (components.empty()) return false;
    const std::string name = components.back();
    ConfigNode* parent = this;
    for (size_t i = 0; i + 1 < components.size(); ++i)
        if (!(parent = parent->child(components[i]))) return false;
    for (auto it = parent->m_children.begin(); it != parent->m_children.end(); ++it) {
        if ((*it)->m_name == name) {
            // The map entry goes first, because it points to the node that the next line destroys.
            parent->m_childByName.erase(name);
            parent->m_children.erase(it);
            return true;
        }
    }
    return false;
}

// Walks to the node that holds the last component and hands that component back in `last`: "a/b/v"
// gives node a/b and "v". An empty path gives this node and an empty name.
ConfigNode* ConfigNode::valueOwner(const std::string& path, bool create, std::string& last) {
    std::vector<std::string> components = componentsOf(path);
    last = components.empty() ? std::string() : components.back();
    ConfigNode* node = this;
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        ConfigNode* next = node->child(components[i]);
        if (!next) {
            if (!create) return nullptr;
            next = &node->getNode(components[i]);
        }
        node = next;
    }
    return node;
}

ConfigValue* ConfigNode::findValue(const std::string& path) {
    std::string name;
    ConfigNode* node = valueOwner(path, false, name);
    return node ? node->value(name) : nullptr;
}

const ConfigValue* ConfigNode::findValue(const std::string& path) const {
    return const_cast<ConfigNode*>(this)->findValue(path);
}

ConfigValue& ConfigNode::getValue(const std::string& path) {
    std::string name;
    ConfigNode* node = valueOwner(path, true, name);
    // An existing value is returned as it is, which keeps names unique within a node.
    if (ConfigValue* existing = node->value(name)) return *existing;
    node->m_values.push_back(std::make_unique<ConfigValue>(name));
    node->m_valueByName.emplace(name, node->m_values.back().get());
    return *node->m_values.back();
}

bool ConfigNode::hasValue(const std::string& path) const { return findValue(path) != nullptr; }

bool ConfigNode::removeValue(const std::string& path) {
    std::string name;
    ConfigNode* node = valueOwner(path, true, name);
    for (auto it = node->m_values.begin(); it != node->m_values.end(); ++it) {
        if ((*it)->getName() == name) {
            node->m_valueByName.erase(name);
            node->m_values.erase(it);
            return true;
        }
    }
    return false;
}

// The index counts in order of insertion, and removing an entry moves the later ones down by one.
ConfigNode* ConfigNode::getChildAt(int32_t index) { return at(m_children, index); }
const ConfigNode* ConfigNode::getChildAt(int32_t index) const { return at(m_children, index); }
ConfigValue* ConfigNode::getValueAt(int32_t index) { return at(m_values, index); }
const ConfigValue* ConfigNode::getValueAt(int32_t index) const { return at(m_values, index); }
