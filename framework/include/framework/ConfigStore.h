#pragma once
// A place where the whole configuration tree is kept between runs. A store is
// made for one operation (load at start-up, save at shutdown) and deleted right
// after; it holds no open file or handle between operations.
//
// Start-up: load(); when that gives no tree, open() and, only when open()
// returns true, load() again (a missing key is created and loads empty). A key
// that exists but is damaged (isDamaged()) is left as it is until the first
// save, which keeps it aside with keepDamaged() first; one that cannot be read
// for other reasons stays an error: run without a tree.
// Shutdown: a new store from the same text, save(tree).
//
// Failures show only in the results (false, or no tree); nothing is thrown
// except std::bad_alloc and nothing is logged. Stores are used on the UI thread
// during start-up and shutdown; no locks.
#include <memory>
#include <string>

class ConfigNode;

namespace Configuration {

class Store {
public:
    virtual ~Store() = default;

    // Prepares the storage so that a following load can succeed (see each kind).
    virtual bool open() = 0;
    // A new tree (root with an empty name) owned by the caller, or null when the
    // storage cannot be read or holds a value type the store does not know.
    virtual std::unique_ptr<ConfigNode> load() = 0;
    // Writes the tree, which is only read; values never set (type 0) are skipped.
    virtual bool save(const ConfigNode& root) = 0;
    // Whether the storage is there but damaged (not merely unreadable for lack
    // of rights); the default: never.
    virtual bool isDamaged();
    // When the storage is there but damaged (isDamaged()), moves it out of
    // the way without deleting it, so that open() can start afresh, and names
    // where it went. False when there was nothing to keep or it could not be
    // moved; the default keeps nothing.
    virtual bool keepDamaged(std::string& keptAs);
    // The file the storage is kept in; empty when it has none or none can be
    // named (the default).
    virtual std::string location() const;

    // The registry store for a registry path such as "HKCU\Software\Maker\KX5"
    // (see StoreWindowsRegistry). Never null.
    static std::unique_ptr<Store> create(const std::string& registryPath);
};

}  // namespace Configuration
