#include "framework/ConfigStore.h"

#include "framework/StoreWindowsRegistry.h"

namespace Configuration {

std::unique_ptr<Store> Store::create(const std::string& registryPath) {
    return std::make_unique<StoreWindowsRegistry>(registryPath);
}

}  // namespace Configuration
