#pragma once
// Tests and decoders for single 32-byte FAT directory entries: the class of an
// entry as the directory validator sees it, time stamps, short names and their
// checksum. Pure functions of their arguments; any thread.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace FileSystems {

// Entry classes.
inline constexpr int32_t ecInvalid = 0;
inline constexpr int32_t ecEmpty = 1;     // all 32 bytes zero
inline constexpr int32_t ecLongName = 2;  // a long-name part
inline constexpr int32_t ecLabel = 3;
inline constexpr int32_t ecDot = 4;       // "."
inline constexpr int32_t ecDotDot = 5;    // ".."
inline constexpr int32_t ecDirectory = 6;
inline constexpr int32_t ecFile = 7;

struct EntryClass {
    int32_t kind = ecInvalid;
    uint32_t firstCluster = 0;     // classes 4 to 7
    bool dotNamesCluster0 = false;  // class 4 only
};

// The last year a plausible time stamp may carry: the later of 2030 and the
// year after `now` (a fixed bound would reject every file written after it).
uint32_t latestEntryYear(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The class of a 32-byte entry; dates after `latestYear` make it invalid.
EntryClass classifyEntry(const uint8_t* entry, uint32_t latestYear);

// The class of an entry of a directory known to be one (the root, or a folder
// reached through its entry and cluster chain), judged on its own: as
// classifyEntry, but a short name of printable characters that no conforming
// writer stores (lower case, inner blanks, " * . / and back slashes) still
// names a file, the unused attribute bits 6 and 7 are not looked at, any entry
// with the long-name attributes is a part for the name collector to judge, and
// a first byte 0 marks a free slot. No positional rules.
EntryClass classifyKnownEntry(const uint8_t* entry, uint32_t latestYear);
// `name`, the short name of `entry`, as a file name: separators and control
// characters become '_', and so do the dots of a name of dots only ("." and
// ".." of a directory's own entries stay).
std::string cleanShortName(const uint8_t* entry, std::string name);

// A long name has at most 20 parts (255 UTF-16 units).
inline constexpr uint32_t maxLongNameParts = 20;

// Whether a long-name part's 13 units hold text, then 0x0000 and padding.
bool isLongNameTextValid(const uint8_t* entry);
// A long-name part whose text is odd (a NUL inside the name, a byte-order
// mark) while its fixed fields are those of a long-name part: sequence byte,
// the zero type byte (12) and the zero cluster word (26). It costs its long
// name, not the directory sector it lies in.
bool isDamagedLongNamePart(const uint8_t* entry);

// A looser test of one entry (attribute bits per kind, characters, time
// stamps), without the positional rules of classifyEntry.
bool isPlausibleEntry(const uint8_t* entry, uint32_t latestYear);

// The first cluster: high word at 20, low word at 26.
uint32_t entryFirstCluster(const uint8_t* entry);

struct FatTime {
    uint32_t seconds = 0;
    uint32_t minutes = 0;
    uint32_t hours = 0;
};
struct FatDate {
    uint32_t day = 0;
    int32_t monthIndex = 0;  // 0 for January
    uint32_t year = 0;
};
FatTime splitFatTime(uint16_t word);
FatDate splitFatDate(uint16_t word);
// Seconds since 1970 for a stamp taken as local time; -1 when it is no date.
int64_t toCalendarTime(const FatDate& date, const FatTime& time);

// Long-name text: 'A' for a short-name character, '+' for + , ; = [ ], the
// character itself otherwise.
char16_t longNameCharClass(char16_t unit);
// False for 0x0000, 0xFEFF, 0xFFFE and 0xFFFF.
bool isValidNameUnit(char16_t unit);

// "NAME.EXT" from the entry's 8 + 3 bytes, blanks dropped; the dot only with an
// extension. Bytes are taken as they stand (0x05 / 0xE5 not mapped).
std::string shortNameText(const uint8_t* entry);
// Short-name bytes as UTF-8: bytes 0x80-0xFF through code page 437.
std::string oemToUtf8(const std::string& text);
// The long-name checksum of a short name given as "BASE.EXT"; 0 when the dot
// comes after position 8.
uint8_t shortNameChecksum(const std::string& name);

}  // namespace FileSystems
