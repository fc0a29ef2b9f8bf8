/*
 * Supplies the four-part product version, from an installed source function or else from the
 * build's constants, and formats it as text.
 */
#include "framework/ProductVersion.h"

#include "BuildVersion.h"

namespace Application {

namespace {

ProductVersionSource g_source = nullptr;

}  // namespace

bool buildProductVersion(ProductVersion& version) {
    version.parts[0] = KX_VERSION_MAJOR;
    version.parts[1] = KX_VERSION_MINOR;
    version.parts[2] = KX_VERSION_PATCH;
    version.parts[3] = KX_VERSION_TWEAK;
    return true;
}

bool readProductVersion(ProductVersion& version) {
    return g_source ? g_source(version) : buildProductVersion(version);
}

// Returns the replaced source so that a caller can put it back; null selects the build's constants
// again.
ProductVersionSource setProductVersionSource(ProductVersionSource source) {
    const ProductVersionSource previous = g_source;
    g_source = source;
    return previous;
}

std::string formatShortVersion(const ProductVersion& version) {
    return std::to_string(version.parts[0]) + "." + std::to_string(version.parts[1]);
}

std::string formatLongVersion(const ProductVersion& version) {
    return formatShortVersion(version) + "." + std::to_string(version.parts[2]) + "." +
           std::to_string(version.parts[3]);
}

}  // namespace Application
