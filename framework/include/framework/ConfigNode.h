#pragma once
// A node of the user configuration tree: a name, child nodes and values, both
// in creation order. Names compare byte by byte; the first equal name wins.
//
// Paths: "/" separates names; empty components (leading "/", "a//b",
// a trailing "/") are ignored. For value paths the last component names the
// value, the others name nodes. getNode and getValue create what is missing
// (appended last); the find/has forms create nothing.
//
// A node owns its subtree; pointers and references to nodes and values stay
// valid until they are removed or their node is destroyed. No locks: the tree
// is used on one thread (the UI thread).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/ConfigValue.h"

class ConfigNode {
public:
    explicit ConfigNode(std::string name = std::string());
    ConfigNode(const ConfigNode&) = delete;
    ConfigNode& operator=(const ConfigNode&) = delete;
    ~ConfigNode();

    const std::string& getName() const { return m_name; }

    // Null when a node on the path is missing; an empty path gives this node.
    ConfigNode* findNode(const std::string& path);
    const ConfigNode* findNode(const std::string& path) const;
    ConfigNode& getNode(const std::string& path);
    bool hasNode(const std::string& path) const;
    // False for an empty path and for a missing node.
    bool removeNode(const std::string& path);

    ConfigValue* findValue(const std::string& path);
    const ConfigValue* findValue(const std::string& path) const;
    // A new value has type 0.
    ConfigValue& getValue(const std::string& path);
    bool hasValue(const std::string& path) const;
    // True when the value existed and was removed. The nodes along the path are
    // resolved as by getNode, so missing ones are created even then.
    bool removeValue(const std::string& path);

    int32_t getChildCount() const { return static_cast<int32_t>(m_children.size()); }
    int32_t getValueCount() const { return static_cast<int32_t>(m_values.size()); }
    // Null outside 0 .. count-1.
    ConfigNode* getChildAt(int32_t index);
    const ConfigNode* getChildAt(int32_t index) const;
    ConfigValue* getValueAt(int32_t index);
    const ConfigValue* getValueAt(int32_t index) const;

private:
    ConfigNode* child(const std::string& name) const;
    ConfigValue* value(const std::string& name) const;
    // The node named by every component but the last (created when `create`,
    // else null when missing) and the last component in `last`.
    ConfigNode* valueOwner(const std::string& path, bool create, std::string& last);

    std::string m_name;
    std::vector<std::unique_ptr<ConfigNode>> m_children;
    std::vector<std::unique_ptr<ConfigValue>> m_values;
    // By name, for lookups in constant time; names are unique within a node.
    std::unordered_map<std::string, ConfigNode*> m_childByName;
    std::unordered_map<std::string, ConfigValue*> m_valueByName;
};
