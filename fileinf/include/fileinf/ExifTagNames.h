#pragma once
// Names of TIFF types and of TIFF, EXIF, GPS and Interoperability tags, for
// log lines and tree dumps.
#include <cstdint>
#include <string>

namespace FileInf {

// "BYTE" .. "IFD" for the types 1 to 13, "<UNKNOWN>" otherwise.
std::string getTiffTypeName(uint16_t type);

// The tag's name in the table its containing tag selects: 34665 EXIF
// ("EXIF/..."), 34853 GPS ("GPS/..."), 40965 Interoperability
// ("INTEROP/..."), anything else TIFF. Unknown ids give "<EXIF/UNKNOWN>",
// "<GPS/UNKNOWN>", "<INTEROP/UNKNOWN>" or "<UNKNOWN>".
std::string getTiffTagName(uint16_t id, uint16_t containingTagId);

}  // namespace FileInf
