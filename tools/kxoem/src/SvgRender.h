#pragma once
// Renders an SVG file to PNG bytes (8-bit RGBA, straight alpha) through
// librsvg, for the build-time tool only.
#include <string>

namespace OEMText {

// The SVG at `path` rendered at its own size (width and height 0) or scaled
// into width x height pixels (both > 0; the drawing keeps its aspect ratio as
// the file's preserveAspectRatio says). False with `error` saying why: the file
// cannot be read or parsed, it has no size of its own and none is given, or
// the size is out of range (1 to 4096 pixels per side).
bool renderSvgToPng(const std::string& path, int width, int height, std::string& png, std::string& error);

}  // namespace OEMText
