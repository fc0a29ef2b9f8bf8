/*
 * Stores a configuration tree as a registry key: nodes become subkeys, integers Dword, texts
 * String and floats Binary values. Loading reads the key into a RegistryKey and converts it with
 * readKey(); saving loads the stored key, adapts it with writeNode() and writes it back. The
 * constructor splits the path into root and key, and without a known root the operations refuse.
 */
#include "framework/StoreWindowsRegistry.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "framework/ConfigNode.h"
#include "platform/LastError.h"
#include "platform/RegistryKey.h"

namespace Configuration {

namespace {

using Platform::RegistryData;
using Platform::RegistryKey;
namespace RegistryType = Platform::RegistryType;

// Up to 4 bytes, little-endian; shorter data leaves the high bytes 0.
bool fourBytes(const RegistryData& data, uint32_t& bits) {
    if (data.bytes.size() > 4) return false;
    bits = 0;
    // Bytes 02 01 give 0x0102, that is 258.
    for (size_t i = 0; i < data.bytes.size(); ++i)
        bits |= static_cast<uint32_t>(static_cast<uint8_t>(data.bytes[i])) << (8 * i);
    return true;
}

// The reverse of fourBytes(), always with 4 bytes: 258 gives 02 01 00 00.
std::string littleEndian(uint32_t bits) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// Stops at the first value it cannot convert and leaves the node partly filled, so callers discard
// the node on false.
bool readKey(const RegistryKey& key, ConfigNode& node) {
    for (const std::string& name : key.getValueNames()) {
        const RegistryData& data = *key.queryValue(name);
        uint32_t bits = 0;
        switch (data.type) {
        case RegistryType::String:
            // The stored bytes end with their terminating zero.
            node.getValue(name).setString(data.bytes.empty() ? std::string()
                                                             : data.bytes.substr(0, data.bytes.size() - 1));
            break;
        case RegistryType::Dword:
            if (!fourBytes(data, bits)) return false;
            node.getValue(name).setInt(static_cast<int32_t>(bits));
            break;
        // Holds the bit pattern of a float, not its text: 1.0 is 0x3F800000, stored as 00 00 80
        // 3F.
        case RegistryType::Binary:
            if (!fourBytes(data, bits)) return false;
            node.getValue(name).setFloat(std::bit_cast<float>(bits));
            break;
        default:
            return false;
        }
    }
    for (const std::string& name : key.getSubkeyNames())
        if (!readKey(*key.openSubkey(name), node.getNode(name))) return false;
    return true;
}

// Must agree with the types readKey() accepts and writeNode() sets. A value never set maps to
// None, which makes writeNode() delete a String, Dword or Binary stored under its name.
uint32_t registryTypeOf(int32_t type) {
    switch (type) {
    case ConfigValue::Integer:
        return RegistryType::Dword;
    case ConfigValue::Text:
        return RegistryType::String;
    case ConfigValue::Float:
        return RegistryType::Binary;
    default:
        return RegistryType::None;
    }
}

// Makes the key match the node: subkeys and values the node lacks go first, then the node's own
// are written. A value whose type changed is deleted before it is set again.
void writeNode(const ConfigNode& node, RegistryKey& key) {
    for (const std::string& name : key.getSubkeyNames())
        if (!node.hasNode(name)) key.deleteSubkey(name);
    for (const std::string& name : key.getValueNames()) {
        const ConfigValue* value = node.findValue(name);
        if (!value || registryTypeOf(value->getType()) != key.queryValue(name)->type) key.deleteValue(name);
    }
    for (int32_t i = 0; i < node.getValueCount(); ++i) {
        const ConfigValue& value = *node.getValueAt(i);
        switch (value.getType()) {
        case ConfigValue::Integer:
            key.setValue(value.getName(), RegistryType::Dword, littleEndian(static_cast<uint32_t>(value.getInt())));
            break;
        case ConfigValue::Text:
            // Adds the terminating zero that readKey() strips, so "ab" is stored as 3 bytes.
            key.setValue(value.getName(), RegistryType::String, value.getText() + '\0');
            break;
        case ConfigValue::Float:
            key.setValue(value.getName(), RegistryType::Binary,
                         littleEndian(std::bit_cast<uint32_t>(value.getFloat())));
            break;
        default:
            break;  // never set: not written
        }
    }
    for (int32_t i = 0; i < node.getChildCount(); ++i) {
        const ConfigNode& child = *node.getChildAt(i);
        writeNode(child, key.createSubkey(child.getName()));
    }
}

}  // namespace

// "HKCU/Software/Acme/App" gives the root CurrentUser and the key Software\Acme\App. A path
// without a separator or with another root name leaves m_root empty.
StoreWindowsRegistry::StoreWindowsRegistry(const std::string& registryPath) {
    const auto separator = registryPath.find_first_of("\\/");
    if (separator == std::string::npos) return;
    const std::string rootName = registryPath.substr(0, separator);
    if (rootName == "HKCU" || rootName == "HKEY_CURRENT_USER")
        m_root = Platform::RegistryRoot::CurrentUser;
    else if (rootName == "HKLM" || rootName == "HKEY_LOCAL_MACHINE")
        m_root = Platform::RegistryRoot::LocalMachine;
    else
        return;
    m_keyPath = registryPath.substr(separator + 1);
    std::replace(m_keyPath.begin(), m_keyPath.end(), '/', '\\');
}

// Creates the key; one that already exists is left alone and gives false.
bool StoreWindowsRegistry::open() {
    if (!m_root) return false;
    const Platform::RegistryFile file(*m_root, m_keyPath);
    if (file.exists()) return false;
    return file.create();
}

std::unique_ptr<ConfigNode> StoreWindowsRegistry::load() {
    if (!m_root) return nullptr;
    RegistryKey key;
    if (!Platform::RegistryFile(*m_root, m_keyPath).load(key)) return nullptr;
    auto root = std::make_unique<ConfigNode>();
    if (!readKey(key, *root)) return nullptr;
    return root;
}

// True for a key that loads but holds something readKey() rejects, and for one whose load fails as
// corrupt.
bool StoreWindowsRegistry::isDamaged() {
    if (!m_root) return false;
    RegistryKey key;
    if (Platform::RegistryFile(*m_root, m_keyPath).load(key)) {
        ConfigNode probe;
        return !readKey(key, probe);
    }
    // Missing, or no right to read it: nothing of ours to judge.
    return Platform::getLastError() == Platform::Error::RegistryCorrupt;
}

bool StoreWindowsRegistry::keepDamaged(std::string& keptAs) {
    // A damaged result also proves that m_root is set, which the next line relies on.
    if (!isDamaged()) return false;
    return Platform::RegistryFile(*m_root, m_keyPath).moveAside(keptAs);
}

std::string StoreWindowsRegistry::location() const {
    return m_root ? Platform::RegistryFile(*m_root, m_keyPath).getPath() : std::string();
}

// Two backslashes are the least accepted: Software\Acme\App can be saved, Software\App cannot.
bool StoreWindowsRegistry::save(const ConfigNode& root) {
    // Fewer than three levels would write into a key shared with other programs.
    if (!m_root || m_keyPath.empty() || std::count(m_keyPath.begin(), m_keyPath.end(), '\\') < 2) return false;
    const Platform::RegistryFile file(*m_root, m_keyPath);
    // The stored key is updated, not rebuilt: a key that exists but cannot be
    // read is left alone rather than overwritten.
    RegistryKey key;
    // A key that does not exist yet starts out empty; one that fails to load ends the save before
    // anything is written.
    if (file.exists() && !file.load(key)) return false;
    writeNode(root, key);
    return file.save(key);
}

}  // namespace Configuration
