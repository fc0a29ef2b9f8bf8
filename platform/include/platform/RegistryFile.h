#pragma once
// Our registry on disk: a key with everything below it kept in one file,
// loaded whole and saved whole (written to a temporary file and renamed into
// place, so a crash or a full disk never leaves half a key).
//
// Roots: CurrentUser lives in the user's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config), LocalMachine in the first folder of
// $XDG_CONFIG_DIRS (else /etc/xdg), usually read-only for a normal user.
// The key path "Software\Maker\KX5" is the file Software/Maker/KX5.registry
// below the root folder. A longer path names a file of its own: the layout is
// meant for stores that each keep one key.
//
// Failures set the platform last error (Windows numbers): FileNotFound for a
// missing key, InvalidParameter for a key path with an empty, "." or ".."
// component or a "/" or zero byte in a name, RegistryCorrupt for a damaged
// file (also one larger than kMaxFileSize or not a regular file), and the
// file system's errors (AccessDenied, DiskFull, ...).
//
// File layout (integers little-endian, u32):
//   "KXREGV01"
//   key: value count, then per value: name length, name, type, data length,
//        data; subkey count, then per subkey: name length, name, key.
// Nothing may follow the root key. Keys nest at most kMaxDepth levels.
#include <string>
#include <sys/types.h>

#include "platform/RegistryKey.h"

namespace Platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

class RegistryFile {
public:
    // Components of `keyPath` are separated by "\".
    RegistryFile(RegistryRoot root, const std::string& keyPath);

    // The file of the key; empty when the key path is invalid or the root has no
    // folder (no $HOME).
    const std::string& getPath() const { return m_path; }

    // Whether the key's file is there.
    bool exists() const;
    // Replaces `key` by the stored key. On failure `key` is left empty.
    bool load(RegistryKey& key) const;
    // Stores a new empty key, creating the folders on the way; fails with
    // AlreadyExists when the key exists (it is never overwritten).
    bool create() const;
    // Stores `key` whole, replacing the stored one; creates the folders on the way.
    bool save(const RegistryKey& key) const;
    // Renames the key's file (whatever it is; a link itself, not its target),
    // never replacing a file, to "<file>.damaged" or else "<file>.damaged-N",
    // and gives that path; a new key can then be created. For a key that is no
    // key of ours: the caller decides.
    bool moveAside(std::string& keptAs) const;

    // The folder that holds the root's keys; empty when none can be named.
    static std::string rootFolder(RegistryRoot root);

    static constexpr int kMaxDepth = 512;
    // A larger file is no key of ours and is not read.
    static constexpr off_t kMaxFileSize = off_t{16} << 20;

private:
    bool store(const RegistryKey& key, bool replace) const;

    RegistryRoot m_root;
    std::string m_path;
};

}  // namespace Platform
