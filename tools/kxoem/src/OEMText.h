#pragma once
// The readable form of an OEM definition, kept in the repository and turned
// into the binary OEM file by the kxoem tool at build time.
//
// One entry per line; blank lines and lines starting with "#" are skipped:
//
//   group UI/Styles                          a group (also an empty one)
//   Settings/AppDataPath = string "Maker/KX5"
//   Settings/DebugLogDefault = bool false
//   Settings/Translation/SamplesPerString = int32 25
//   UI/Styles/Title/TextColor = int32 0x00FF8000
//   Settings/Limit = int64 -5
//   Settings/Scale = float 1.5               (double likewise)
//   Settings/Mode = list 1 "fast" "safe"     selected index, then the items
//   UI/Graphics/Splash = image "splash.png"  a PNG file, relative to the source
//   UI/Graphics/Logo = svg "logo.svg"        an SVG file rendered to PNG bytes
//                                            (with alpha) at its own size,
//   UI/Graphics/Icon = svg "icon.svg" 32 32  or scaled into 32 x 32 pixels
//   UI/Licence = file "licence.html"         any file's bytes, likewise
//   Settings/Key = hex "00ff10"              raw bytes
//
// Several sources may be parsed into one root (a definition kept in
// fragments); a value given twice, in one source or in two, is an error.
// A path is "/"-separated names (no empty name, no "|"; a value's names may
// hold single blanks, "Settings/MetaInfo/10 Width"); groups on the way are
// created in the order they first appear, values in file order. Texts are in
// double quotes with the escapes \" \\ \n \t and \xHH; the file is UTF-8.
// int32 takes decimal or 0x hexadecimal (up to 0xFFFFFFFF, stored as the same
// 32 bits). A value path given twice is an error, as is anything malformed.
#include <string>

class Group;

namespace OEMText {

// Adds the entries of `text` to `root`. `baseFolder` resolves image files.
// False with `error` as "line N: what" at the first problem (`root` may then
// hold the entries before it).
bool parse(const std::string& text, const std::string& baseFolder, Group& root, std::string& error);

}  // namespace OEMText
