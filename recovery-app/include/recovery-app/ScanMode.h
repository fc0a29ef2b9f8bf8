#pragma once
// The scan modes of the recovery program and the file categories the user
// switches on. Both travel as plain 32-bit numbers (settings, engine options).
#include <cstdint>
#include <string>

#include <wx/bitmap.h>

namespace KXApp {

namespace ScanMode {
inline constexpr int32_t None = -1;
inline constexpr int32_t ContentNonOverlapping = 0;
inline constexpr int32_t ContentOverlapping = 1;
inline constexpr int32_t FileSystemUndelete = 2;
inline constexpr int32_t FileSystemNormal = 3;
inline constexpr int32_t FileSystemExtended = 4;

// "None" for any value outside 0..4.
const char* getName(int32_t mode);
// Exact comparison of the five names; -1 otherwise.
int32_t fromName(const std::string& name);
// The OEM bitmap "UI/Graphics/ScanModes/" + name; an invalid bitmap when the
// value is missing or undecodable. Needs the program's controller.
wxBitmap getIcon(int32_t mode);
}  // namespace ScanMode

// Bit i of the setting "EnabledDataTypeCategories" enables category i.
namespace DataTypeCategory {
inline constexpr int32_t None = -1;
inline constexpr int32_t Image = 0;
inline constexpr int32_t Video = 1;
inline constexpr int32_t Audio = 2;
inline constexpr int32_t Other = 3;

// "None" for any value outside 0..3.
const char* getName(int32_t category);
// Exact comparison of the four names; -1 otherwise.
int32_t fromName(const std::string& name);
// FileCategory Image, Video and Audio keep their number; every other one is Other.
int32_t fromFileCategory(uint32_t fileCategory);
}  // namespace DataTypeCategory

}  // namespace KXApp
