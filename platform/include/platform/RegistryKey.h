#pragma once
// One key of our registry in memory: typed values and subkeys, each set kept
// in ascending byte order of the names (names are byte strings, compared
// case-sensitively, any bytes allowed). A RegistryFile loads and saves a key
// with everything below it.
//
// A key owns its subkeys; pointers to subkeys and values stay valid until they
// are deleted or replaced. No locks: one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

// The Windows value type numbers, kept as they are in the files.
namespace RegistryType {
inline constexpr uint32_t None = 0;
inline constexpr uint32_t String = 1;        // REG_SZ: text and a zero byte
inline constexpr uint32_t ExpandString = 2;  // REG_EXPAND_SZ
inline constexpr uint32_t Binary = 3;        // REG_BINARY
inline constexpr uint32_t Dword = 4;         // REG_DWORD, little-endian
inline constexpr uint32_t MultiString = 7;   // REG_MULTI_SZ
inline constexpr uint32_t Qword = 11;        // REG_QWORD
}  // namespace RegistryType

struct RegistryData {
    uint32_t type = RegistryType::None;
    std::string bytes;

    bool operator==(const RegistryData&) const = default;
};

class RegistryKey {
public:
    RegistryKey();
    RegistryKey(const RegistryKey& other);
    RegistryKey& operator=(const RegistryKey& other);
    RegistryKey(RegistryKey&&) noexcept;
    RegistryKey& operator=(RegistryKey&&) noexcept;
    ~RegistryKey();

    bool operator==(const RegistryKey& other) const;

    // Names in ascending byte order, each once.
    std::vector<std::string> getSubkeyNames() const;
    std::vector<std::string> getValueNames() const;

    // Null when there is no such subkey.
    const RegistryKey* openSubkey(const std::string& name) const;
    RegistryKey* openSubkey(const std::string& name);
    // The subkey, created empty when missing.
    RegistryKey& createSubkey(const std::string& name);
    // Deletes the subkey with everything below it; false when there is none.
    bool deleteSubkey(const std::string& name);

    // Null when there is no such value.
    const RegistryData* queryValue(const std::string& name) const;
    void setValue(const std::string& name, uint32_t type, std::string bytes);
    // False when there is no such value.
    bool deleteValue(const std::string& name);

private:
    std::map<std::string, std::unique_ptr<RegistryKey>> m_subkeys;
    std::map<std::string, RegistryData> m_values;
};

}  // namespace Platform
