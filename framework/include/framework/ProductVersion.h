#pragma once
// The product version of the running program: four numbers, major first. The
// build writes the project's version into the program; tests install their own
// source (for instance one that fails, as a program without version would).
#include <cstdint>
#include <string>

namespace Application {

struct ProductVersion {
    uint16_t parts[4] = {0, 0, 0, 0};
};

// Fills `version` and answers true, or answers false when there is none.
using ProductVersionSource = bool (*)(ProductVersion& version);

// Through the source in use.
bool readProductVersion(ProductVersion& version);
// The build's own version.
bool buildProductVersion(ProductVersion& version);
// Installs a source (null restores the build's); returns the previous one.
// Not thread-safe: install before the controller starts.
ProductVersionSource setProductVersionSource(ProductVersionSource source);

// "5.2" and "5.2.0.118".
std::string formatShortVersion(const ProductVersion& version);
std::string formatLongVersion(const ProductVersion& version);

}  // namespace Application
