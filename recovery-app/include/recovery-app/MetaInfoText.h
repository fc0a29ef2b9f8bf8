#pragma once
// Readable forms of file-information values for the find's information rows.
#include <cstdint>
#include <string>

namespace KXApp {

// "512 bytes", "1 byte", "4.6 MB" (1024-based, one decimal below 100 units).
std::string formatByteSize(uint64_t bytes);
// "1.6 s" below a minute; "3:05" (minutes and seconds) or "1:02:03" above;
// empty for a negative or not-a-number value, or one of 10^9 s or more.
std::string formatDuration(double seconds);
// An EXIF-style date ("2020:01:24 23:11:53", also with '-' in the date) as
// the user's short date and time; any other text unchanged.
std::string formatCaptureDate(const std::string& text);

}  // namespace KXApp
