#pragma once
// The configuration tree in a registry key: one key per node (the root node is
// the store's key itself), one value per setting: integers as REG_DWORD, texts
// as REG_SZ (with a terminating zero byte), floats as a 4-byte REG_BINARY (the
// little-endian IEEE single).
//
// The registry path is a root name ("HKCU", "HKEY_CURRENT_USER", "HKLM" or
// "HKEY_LOCAL_MACHINE", exact case), then "\" or "/", then the key path ("/"
// becomes "\"). Without a separator, or with another root name, the store has
// no root key: load gives none, open and save give false.
//
// open(): true only when it has just created the missing key; an existing key
// is never touched. load(): none for a missing or unreadable key or a value of
// another registry type (REG_EXPAND_SZ, REG_MULTI_SZ, REG_QWORD, ...) or a
// REG_BINARY / REG_DWORD longer than 4 bytes. save(): refused (false, nothing
// written) for a key path of fewer than three levels; otherwise subkeys and
// values the tree no longer holds (or holds with another type) are deleted and
// the tree is written. The key is kept in one file of our registry
// (Platform::RegistryFile) and replaced whole, so a failed save leaves the
// previous key as it was.
#include <optional>
#include <string>

#include "framework/ConfigStore.h"
#include "platform/RegistryFile.h"

namespace Configuration {

class StoreWindowsRegistry : public Store {
public:
    explicit StoreWindowsRegistry(const std::string& registryPath);

    bool open() override;
    std::unique_ptr<ConfigNode> load() override;
    bool save(const ConfigNode& root) override;
    // A key file that is damaged, too large, not a regular file, or holds a
    // value load() refuses.
    bool isDamaged() override;
    // Such a file goes to "<file>.damaged" (Platform::RegistryFile::moveAside).
    bool keepDamaged(std::string& keptAs) override;
    std::string location() const override;

    bool hasRootKey() const { return m_root.has_value(); }
    // Valid only with a root key.
    Platform::RegistryRoot getRootKey() const { return *m_root; }
    // Components separated by "\"; empty without a root key.
    const std::string& getKeyPath() const { return m_keyPath; }

private:
    std::optional<Platform::RegistryRoot> m_root;
    std::string m_keyPath;
};

}  // namespace Configuration
