/*
 * Implements a tree of named groups, each owning its child groups and values and linked upward by
 * a plain m_parent pointer. Code that moves nodes between groups has to keep that back pointer
 * right, since getRoot, getPath and '..' climb it. Path lookups go through resolve, which walks
 * groups, and findValue adds the last step to a value. Reading and writing mirror each other in
 * one recursive record format, values before child groups.
 */
#include "framework/Group.h"

#include <algorithm>
#include <utility>

#include "OEMRecordIO.h"
#include "framework/LogEntry.h"
#include "framework/OEMError.h"
#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"

using namespace OEM::RecordIO;

Group::Group(std::string name, std::string text) : m_name(std::move(name)), m_text(std::move(text)) {}

// Deep copy: children are cloned recursively and adopted by this group. The parent link of other
// is not copied, so the clone of a nested group does not join the tree it came from.
Group::Group(const Group& other) : m_name(other.m_name), m_text(other.m_text) {
    for (const auto& child : other.m_groups) addGroup(std::make_unique<Group>(*child));
    for (const auto& value : other.m_values) addValue(value->getName(), value->getVariant(), value->getText());
}

Group& Group::operator=(const Group& other) {
    if (this == &other) return *this;
    Group copy(other);  // built first, so a failed copy leaves this group as it was
    m_name = std::move(copy.m_name);
    m_text = std::move(copy.m_text);
    m_groups = std::move(copy.m_groups);
    m_values = std::move(copy.m_values);
    // The moved nodes still point at the local copy, which dies on return, so their parent would
    // dangle. This group's own m_parent stays untouched and it keeps its place in its tree.
    for (auto& child : m_groups) child->m_parent = this;
    for (auto& value : m_values) value->m_parent = this;
    return *this;
}

Group::~Group() = default;

// An empty name is ignored: an empty path component means the root, so a child without a name
// could not be looked up.
void Group::setName(const std::string& name) {
    if (!name.empty()) m_name = name;
}

const Group& Group::getParent() const {
    if (!m_parent) throw OEM::OEMError("Group has no parent");
    return *m_parent;
}

Group& Group::getParent() { return const_cast<Group&>(std::as_const(*this).getParent()); }

const Group& Group::getRoot() const {
    const Group* group = this;
    while (group->m_parent) group = group->m_parent;
    return *group;
}

Group& Group::getRoot() { return const_cast<Group&>(std::as_const(*this).getRoot()); }

// Starts with the root's own name, while resolve matches only names of children. For root R with
// child A this gives R/A, but the lookup from R is A or /A.
std::string Group::getPath() const { return m_parent ? m_parent->getPath() + "/" + m_name : m_name; }

const Group& Group::getGroupAt(int32_t index) const {
    if (index < 0 || index >= getGroupCount()) throw OEM::OEMError("Invalid group index");
    return *m_groups[static_cast<size_t>(index)];
}

Group& Group::getGroupAt(int32_t index) { return const_cast<Group&>(std::as_const(*this).getGroupAt(index)); }

const Value& Group::getValueAt(int32_t index) const {
    if (index < 0 || index >= getValueCount()) throw OEM::OEMError("Invalid value index");
    return *m_values[static_cast<size_t>(index)];
}

Value& Group::getValueAt(int32_t index) { return const_cast<Value&>(std::as_const(*this).getValueAt(index)); }

int32_t Group::findGroupIndex(const std::string& name) const {
    for (size_t i = 0; i < m_groups.size(); ++i)
        if (m_groups[i]->m_name == name) return static_cast<int32_t>(i);
    return -1;
}

int32_t Group::findValueIndex(const std::string& name) const {
    for (size_t i = 0; i < m_values.size(); ++i)
        if (m_values[i]->getName() == name) return static_cast<int32_t>(i);
    return -1;
}

// An empty path yields this group, '..' the parent and an empty component the root, so /a starts
// at the root and a//b ends at the root's child b. A trailing slash adds nothing, because rest is
// then empty. mustExist governs only missing names; '..' on a root throws in both modes.
const Group* Group::resolve(const std::string& path, bool mustExist) const {
    // Iterative form of the component-by-component walk, so that a long
    // path cannot exhaust the stack.
    const Group* group = this;
    std::string rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string component = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
        if (component.empty()) {
            group = &group->getRoot();
        } else if (component == "..") {
            group = &group->getParent();
        } else {
            const int32_t index = group->findGroupIndex(component);
            if (index < 0) {
                if (!mustExist) return nullptr;
                KX_LOG(Log::llError) << "Group '" << component << "' not found in " << group->getPath();
                throw OEM::OEMError("Group '" + component + "' not found");
            }
            group = group->m_groups[static_cast<size_t>(index)].get();
        }
    }
    return group;
}

const Group& Group::getGroup(const std::string& path) const { return *resolve(path, true); }

Group& Group::getGroup(const std::string& path) { return const_cast<Group&>(*resolve(path, true)); }

bool Group::hasGroup(const std::string& path) const { return resolve(path, false) != nullptr; }

// Splits at the last slash: a/b/v looks for value v in group a/b, a plain v in this group. With
// mustExist a missing group already throws inside resolve, so the null check serves hasValue.
// reportedName affects only the log and error text.
const Value* Group::findValue(const std::string& path, bool mustExist, const std::string& reportedName) const {
    const auto slash = path.rfind('/');
    const std::string groupPart = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const Group* group = resolve(groupPart, mustExist);
    if (group) {
        const int32_t index = group->findValueIndex(name);
        if (index >= 0) return group->m_values[static_cast<size_t>(index)].get();
    }
    if (!mustExist) return nullptr;
    KX_LOG(Log::llError) << "Value '" << reportedName << "' not found in " << getPath();
    throw OEM::OEMError("Value '" + reportedName + "' not found");
}

const Value& Group::getValue(const std::string& path) const {
    const auto slash = path.rfind('/');
    return *findValue(path, true, slash == std::string::npos ? path : path.substr(slash + 1));
}

Value& Group::getValue(const std::string& path) { return const_cast<Value&>(*findValue(path, true, path)); }

bool Group::hasValue(const std::string& path) const { return findValue(path, false, path) != nullptr; }

Group* Group::addGroup(const std::string& name, const std::string& text) {
    if (name.empty()) return nullptr;
    return &addGroup(std::make_unique<Group>(name, text));
}

// Names are not checked for duplicates; lookups return the first match. The returned reference
// survives later growth of the vector, since only the owning pointers move.
Group& Group::addGroup(std::unique_ptr<Group> group) {
    group->m_parent = this;
    m_groups.push_back(std::move(group));
    return *m_groups.back();
}

Value* Group::addValue(const std::string& name, const Variant& variant, const std::string& text) {
    if (name.empty()) return nullptr;
    auto value = std::make_unique<Value>(name, variant, text);
    value->m_parent = this;
    m_values.push_back(std::move(value));
    return m_values.back().get();
}

// Removes the first group of that name with its whole subtree, so references into it dangle and
// later indices shift down by one. An unknown name is ignored.
void Group::removeGroup(const std::string& name) {
    const int32_t index = findGroupIndex(name);
    if (index >= 0) m_groups.erase(m_groups.begin() + index);
}

void Group::removeValue(const std::string& name) {
    const int32_t index = findValueIndex(name);
    if (index >= 0) m_values.erase(m_values.begin() + index);
}

// The sort is stable so that entries with equal names keep their order and lookups by name still
// find the same one.
void Group::sort() {
    std::stable_sort(m_groups.begin(), m_groups.end(),
                     [](const auto& a, const auto& b) { return a->m_name < b->m_name; });
    for (auto& child : m_groups) child->sort();
    std::stable_sort(m_values.begin(), m_values.end(),
                     [](const auto& a, const auto& b) { return a->getName() < b->getName(); });
}

bool Group::read(Utils::SequentialInStream& in) { return readRecord(in, 0); }

std::unique_ptr<Group> Group::readNew(Utils::SequentialInStream& in) {
    auto group = std::make_unique<Group>();
    if (!group->read(in)) return nullptr;
    return group;
}

// Record order is ZRGB, name and text, value count, values, ZRGM, group count, child records,
// ZRGE. Only an empty group may be filled; a failure further on can leave it partly filled, which
// is why readNew discards the object.
bool Group::readRecord(Utils::SequentialInStream& in, int depth) {
    if (!m_groups.empty() || !m_values.empty()) return false;
    // A damaged or hostile file could nest groups without end; stop well before
    // the stack would.
    if (depth >= kMaxDepth) return false;
    uint16_t count = 0;
    if (!readMarker(in, "ZRGB") || !readStoredName(in, m_name, m_text) || !readU16(in, count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        std::unique_ptr<Value> value = Value::read(in);
        if (!value) return false;
        if (value->getName().empty()) continue;  // read whole, then dropped
        value->m_parent = this;
        m_values.push_back(std::move(value));
    }
    if (!readMarker(in, "ZRGM") || !readU16(in, count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        auto child = std::make_unique<Group>();
        // The top record has depth 0, so kMaxDepth nested levels are accepted and one more fails
        // the whole read.
        if (!child->readRecord(in, depth + 1)) return false;
        // Dropped only after its full record was consumed, so the stream stands at the next child.
        if (child->m_name.empty()) continue;
        addGroup(std::move(child));
    }
    return readMarker(in, "ZRGE");
}

// Has to emit exactly the sequence readRecord expects. On false, part of the record may already be
// in the stream.
bool Group::write(Utils::SequentialOutStream& out) const {
    if (!writeMarker(out, "ZRGB") || !writeStoredName(out, m_name, m_text) || !writeCount(out, m_values.size()))
        return false;
    for (const auto& value : m_values)
        if (!value->write(out)) return false;
    if (!writeMarker(out, "ZRGM") || !writeCount(out, m_groups.size())) return false;
    for (const auto& child : m_groups)
        if (!child->write(out)) return false;
    return writeMarker(out, "ZRGE");
}
