/*
 * Supplies the defaults for stores that have no file and no notion of damage, and creates the
 * registry store behind the interface.
 */
#include "framework/ConfigStore.h"

#include "framework/StoreWindowsRegistry.h"

namespace Configuration {

bool Store::isDamaged() { return false; }

bool Store::keepDamaged(std::string&) { return false; }

std::string Store::location() const { return std::string(); }

std::unique_ptr<Store> Store::create(const std::string& registryPath) {
    return std::make_unique<StoreWindowsRegistry>(registryPath);
}

}  // namespace Configuration
