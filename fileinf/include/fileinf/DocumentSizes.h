#pragma once
// Sizing rules that a file-type handler and a content recognizer share.
#include <cstdint>

namespace Utils {
class DataView;
}

namespace FileInf {

// An RTF document's length: up to and including the brace that closes its
// outermost group, or up to a byte of 0x80 and above or 0 (RTF is 7-bit text), or
// up to the last 512-byte piece the view could serve. Reads with plain
// getData in 512-byte pieces; stops short of 4 GiB. Never throws.
// `closed`, when given, tells whether the outermost group closed there.
uint64_t measureRTF(Utils::DataView& view, bool* closed = nullptr);

// The file size a compiled-help ("ITSF") file records in its first header
// section. Throws Utils::DataAccessError when either read fails.
uint64_t readCHMFileSize(Utils::DataView& view);

}  // namespace FileInf
