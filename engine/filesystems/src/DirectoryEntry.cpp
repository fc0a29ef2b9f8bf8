/*
 * Decides from the 32 raw bytes of a FAT directory entry what it is, and turns its name, stamps
 * and cluster fields into usable values. classifyEntry applies the strict rules,
 * classifyKnownEntry forgives odd names and stray attribute bits, and isPlausibleEntry weighs
 * attributes and size but allows blanks anywhere in the name. All three rest on the same small
 * checks of the stamps and the reserved byte. Names take a separate path: shortNameText joins the
 * stored bytes, and oemToUtf8 converts them for display. The functions get no length, so the
 * caller must pass a whole entry.
 */
#include "filesystems/DirectoryEntry.h"

#include <algorithm>

#include "OnDiskLayout.h"
#include "framework/TextUtils.h"

namespace FileSystems {

namespace {

// Characters a short name may hold anywhere, and the six that long names map.
bool isOrdinary(uint8_t c) {
    // Lower case, blank, dot and the characters that FAT forbids in names all give false here, and
    // so do the six that isSpecial accepts.
    return c == 0x21 || (c >= 0x23 && c <= 0x29) || c == 0x2D || (c >= 0x30 && c <= 0x39) ||
           (c >= 0x40 && c <= 0x5A) || (c >= 0x5E && c <= 0x60) || c == 0x7B || c == 0x7D || c == 0x7E;
}

bool isSpecial(uint8_t c) { return c == 0x2B || c == 0x2C || c == 0x3B || c == 0x3D || c == 0x5B || c == 0x5D; }

// Bytes 0x80-0xFF are characters of the OEM code page: cameras, phones and
// PCs store accented letters in short names that way.
bool isOemChar(uint8_t c) { return c >= 0x80; }

bool isNameChar(uint8_t c) { return isOrdinary(c) || isSpecial(c) || isOemChar(c); }

// "." or ".." followed by blanks, with a blank extension.
bool isDotName(const uint8_t* entry) {
    // The blank check starts right after the dots, so ".A" fails at byte 1 and "..." at byte 2.
    const uint32_t dots = entry[1] == '.' ? 2 : 1;
    if (entry[0] != '.') return false;
    for (uint32_t i = dots; i < 11; ++i)
        if (entry[i] != ' ') return false;
    return true;
}

// Blanks may only trail: "JS " and three blanks pass, "J S" does not. The 0x05 that may open a
// base name is refused here.
bool extensionValid(const uint8_t* entry) {
    bool blank = false;
    for (uint32_t i = 8; i < 11; ++i) {
        const uint8_t c = entry[i];
        if (isNameChar(c)) {
            if (blank) return false;
        } else if (c == ' ') {
            blank = true;
        } else {
            return false;
        }
    }
    return true;
}

// A label may hold blanks inside its first eight bytes, as in "MY DISK", while a file name may
// only end in them. Neither may begin with one. A first byte of 0xE5 passes as an OEM character,
// so a deleted entry is judged by the same rules as a live one.
bool shortNameValid(const uint8_t* entry, bool label, bool directory) {
    if (entry[0] == '.') return !label && directory && isDotName(entry);
    bool blank = false;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t c = entry[i];
        if (isNameChar(c)) {
            if (blank && !label) return false;
        } else if (c == ' ') {
            if (i == 0) return false;
            if (!label) blank = true;
        } else if (c == 0x05) {
            // 0x05 stands in for a real first character 0xE5, because 0xE5 in that place marks a
            // deleted entry.
            if (i != 0 || label) return false;
        } else {
            return false;
        }
    }
    return extensionValid(entry);
}

// The word packs years since 1980, month and day into 7, 4 and 5 bits: 0x5A21 is 45, 1 and 1, so 1
// January 2025. February may have 29 days in each year.
bool dateValid(uint16_t word, uint32_t latestYear) {
    const uint32_t day = word & 0x1F;
    const uint32_t month = (word >> 5) & 0x0F;
    const uint32_t year = 1980 + (word >> 9);
    if (month < 1 || month > 12 || day < 1) return false;
    static const uint32_t lastDay[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return day <= lastDay[month - 1] && year <= latestYear;
}

// Seconds are stored halved, so 29 is the highest valid count and stands for 58.
bool timeValid(uint16_t word) { return (word & 0x1F) < 30 && ((word >> 5) & 0x3F) < 60 && (word >> 11) < 24; }

bool stampValid(const uint8_t* entry, uint32_t timeOffset, uint32_t dateOffset, uint32_t latestYear) {
    const uint16_t time = le16(entry + timeOffset);
    const uint16_t date = le16(entry + dateOffset);
    // Both words zero mean that no stamp was stored. A zero date beside a nonzero time still
    // fails, since its month is 0.
    if (time == 0 && date == 0) return true;
    return timeValid(time) && dateValid(date, latestYear);
}

bool timeStampsValid(const uint8_t* entry, uint32_t latestYear) {
    // This byte counts hundredths of a second within the two-second step of the creation time,
    // hence 0 to 199.
    if (entry[DirEntry::createTenths] > 199) return false;
    if (!stampValid(entry, DirEntry::createTime, DirEntry::createDate, latestYear)) return false;
    if (!stampValid(entry, DirEntry::writeTime, DirEntry::writeDate, latestYear)) return false;
    // The last access has a date but no time of day, so it cannot go through stampValid.
    const uint16_t access = le16(entry + DirEntry::accessDate);
    return access == 0 || dateValid(access, latestYear);
}

// Bits 3 and 4 may be set: Windows uses them to note that the base or the extension is shown in
// lower case.
bool reservedValid(const uint8_t* entry) { return (entry[DirEntry::reserved] & ~0x18) == 0; }

// The text runs to the first 0x0000 (none after 13 characters); the units after
// it are padding, 0xFFFF or, as some writers store it, 0x0000 throughout. A part
// without text is padded with 0xFFFF only: 26 zero bytes are no name.
bool namePartValid(const uint8_t* entry) {
    size_t end = 13;
    for (size_t i = 0; i < 13; ++i) {
        const uint16_t unit = le16(entry + DirEntry::nameUnitOffsets[i]);
        if (unit == 0) {
            end = i;
            break;
        }
        if (unit == 0xFFFF || unit == 0xFFFE || unit == 0xFEFF) return false;
    }
    // With 12 or 13 characters no unit is left after the terminator, so there is no padding to
    // compare.
    if (end + 1 >= 13) return true;
    // The first unit after the terminator fixes the padding, and the rest must repeat it: two
    // characters, 0 and ten times 0xFFFF pass, a mix of 0 and 0xFFFF fails.
    const uint16_t padding = le16(entry + DirEntry::nameUnitOffsets[end + 1]);
    if (padding != 0xFFFF && (padding != 0 || end == 0)) return false;
    for (size_t i = end + 2; i < 13; ++i)
        if (le16(entry + DirEntry::nameUnitOffsets[i]) != padding) return false;
    return true;
}

// Characters only, each position on its own (no blank rules).
bool shortNameCharactersValid(const uint8_t* entry, bool directory) {
    if (entry[0] == '.') return directory && isDotName(entry);
    for (uint32_t i = 0; i < 11; ++i) {
        const uint8_t c = entry[i];
        if (isNameChar(c) || c == ' ') continue;
        if (i == 0 && c == 0x05) continue;
        return false;
    }
    return true;
}

// A byte a short name written by a non-conforming writer may hold: any
// printable character (lower case, blanks, " * . / and back slashes), OEM characters.
bool isReadableNameByte(uint8_t c) { return c >= 0x20 && c != 0x7F; }

bool shortNameReadable(const uint8_t* entry) {
    if (entry[0] == ' ') return false;
    for (uint32_t i = 0; i < 11; ++i)
        if (!isReadableNameByte(entry[i]) && !(i == 0 && entry[i] == 0x05)) return false;
    return true;
}

}  // namespace

// One year ahead of the clock is allowed, but the limit does not drop below 2030, so a clock that
// was never set does not rule out recent entries: 2035 gives 2036, 1970 gives 2030.
uint32_t latestEntryYear(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    if (!gmtime_r(&seconds, &parts)) return 2030;
    return std::max<uint32_t>(2030, uint32_t(parts.tm_year + 1900 + 1));
}

// The halves lie apart in the entry: high 0x0001 and low 0x0002 give cluster 0x10002.
uint32_t entryFirstCluster(const uint8_t* entry) {
    return uint32_t(le16(entry + DirEntry::clusterHigh)) << 16 | le16(entry + DirEntry::clusterLow);
}

// Bytes that fail a test return the result with its kind as constructed. Only 32 zero bytes count
// as empty; a zero first byte followed by other data has to pass the remaining tests.
EntryClass classifyEntry(const uint8_t* entry, uint32_t latestYear) {
    EntryClass result;
    if (entry[0] == 0 && std::all_of(entry, entry + DirEntry::size, [](uint8_t b) { return b == 0; })) {
        result.kind = ecEmpty;
        return result;
    }
    const uint8_t attributes = entry[DirEntry::attributes];
    // This must come before the label test, because the long-name value 0x0F contains the label
    // bit.
    if (attributes == DirEntry::attrLongName) {
        result.kind = namePartValid(entry) ? ecLongName : ecInvalid;
        return result;
    }
    if (attributes & 0xC0) return result;
    if (!reservedValid(entry) || !timeStampsValid(entry, latestYear)) return result;
    const bool label = attributes & DirEntry::attrLabel;
    const bool directory = attributes & DirEntry::attrDirectory;
    if (label) {
        if (shortNameValid(entry, true, false)) result.kind = ecLabel;
        return result;
    }
    // A directory's size says nothing about its content (some systems write
    // 1024 there), so it is not tested.
    if (!shortNameValid(entry, false, directory)) return result;
    result.firstCluster = entryFirstCluster(entry);
    if (!directory) {
        result.kind = ecFile;
    } else if (entry[0] == '.') {
        result.kind = entry[1] == '.' ? ecDotDot : ecDot;
        // Only "." is flagged for cluster 0: in ".." that value is normal and names the root
        // directory as the parent.
        result.dotNamesCluster0 = result.kind == ecDot && result.firstCluster == 0;
    } else {
        result.kind = ecDirectory;
    }
    return result;
}

// Long-name text is not checked here and a short name need only be readable, so lower case and
// inner blanks pass. The stamps and the reserved byte are held to the same rules as in
// classifyEntry.
EntryClass classifyKnownEntry(const uint8_t* entry, uint32_t latestYear) {
    EntryClass result;
    // A first byte 0 marks a slot never used, whatever the rest holds.
    if (entry[0] == 0) {
        result.kind = ecEmpty;
        return result;
    }
    // Bits 6 and 7 of the attributes are unused: a file keeps its entry when
    // one is set.
    const uint8_t attributes = entry[DirEntry::attributes] & 0x3F;
    if (attributes == DirEntry::attrLongName) {
        result.kind = ecLongName;
        return result;
    }
    if (!reservedValid(entry) || !timeStampsValid(entry, latestYear)) return result;
    const bool label = attributes & DirEntry::attrLabel;
    const bool directory = attributes & DirEntry::attrDirectory;
    if (label) {
        if (!directory && shortNameReadable(entry)) result.kind = ecLabel;
        return result;
    }
    if (!shortNameReadable(entry)) return result;
    result.firstCluster = entryFirstCluster(entry);
    // A folder such as ".TRASH", which classifyEntry refuses for its leading dot, ends up as
    // ecDirectory here.
    if (!directory) {
        result.kind = ecFile;
    } else if (isDotName(entry)) {
        result.kind = entry[1] == '.' ? ecDotDot : ecDot;
        result.dotNamesCluster0 = result.kind == ecDot && result.firstCluster == 0;
    } else {
        result.kind = ecDirectory;
    }
    return result;
}

// The true "." and ".." entries of a directory keep their names; other names lose what could
// change their meaning in a path.
std::string cleanShortName(const uint8_t* entry, std::string name) {
    if ((entry[DirEntry::attributes] & DirEntry::attrDirectory) && isDotName(entry)) return name;
    // A leading 0x05 is the stored form of 0xE5, mapped by the caller.
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = uint8_t(name[i]);
        // A slash of either kind would split the name into path parts. The name keeps its length,
        // as each byte is replaced by one underscore.
        if (c == '/' || c == '\\' || (c < 0x20 && !(i == 0 && c == 0x05)) || c == 0x7F) name[i] = '_';
    }
    // A file whose stored name comes out as ".." would point at the parent folder when used in a
    // path, so it becomes "__".
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos) std::fill(name.begin(), name.end(), '_');
    return name;
}

bool isLongNameTextValid(const uint8_t* entry) { return namePartValid(entry); }

// Recognizes a long-name part whose text fails while its fixed fields still hold. Bit 0x40 marks
// the last part, so 0x43 is number 3; 0xE5 marks a deleted part, whose number is lost. The type
// byte and the cluster word are zero in a proper part.
bool isDamagedLongNamePart(const uint8_t* entry) {
    if (entry[DirEntry::attributes] != DirEntry::attrLongName || namePartValid(entry)) return false;
    const uint8_t sequence = entry[DirEntry::sequence];
    const uint32_t number = sequence & ~0x40u;
    return (sequence == 0xE5 || (number >= 1 && number <= maxLongNameParts)) && entry[DirEntry::reserved] == 0 &&
           le16(entry + DirEntry::clusterLow) == 0;
}

// Long-name parts pass on their attribute alone, without a look at their text.
bool isPlausibleEntry(const uint8_t* entry, uint32_t latestYear) {
    const uint8_t attributes = entry[DirEntry::attributes];
    if (attributes == DirEntry::attrLongName) return true;
    if (attributes & 0xC0) return false;
    const uint32_t size = le32(entry + DirEntry::fileSize);
    const bool directory = attributes & DirEntry::attrDirectory;
    if (attributes & DirEntry::attrLabel) {
        // Besides its own bit a label may carry only the archive bit, and it has no size.
        if ((attributes & ~(DirEntry::attrLabel | DirEntry::attrArchive)) || size != 0) return false;
    } else if (directory) {
        if (attributes & ~(DirEntry::attrReadOnly | DirEntry::attrHidden | DirEntry::attrSystem |
                           DirEntry::attrDirectory | DirEntry::attrArchive))
            return false;
    } else {
        if (attributes & ~(DirEntry::attrReadOnly | DirEntry::attrHidden | DirEntry::attrSystem |
                           DirEntry::attrArchive))
            return false;
        // An empty file owns no cluster, so a start cluster beside size 0 speaks against a real
        // entry.
        if (size == 0 && le16(entry + DirEntry::clusterLow) != 0) return false;
    }
    return reservedValid(entry) && shortNameCharactersValid(entry, directory) &&
           timeStampsValid(entry, latestYear);
}

// 0x6B2F splits into 15, 25 and 13, which is 13:25:30. Ranges are not checked: a seconds field of
// 31 gives 62.
FatTime splitFatTime(uint16_t word) {
    return FatTime{uint32_t(word & 0x1F) * 2, uint32_t(word >> 5) & 0x3F, uint32_t(word >> 11)};
}

// The month counts from 0, as tm_mon does, so a stored month of 0 becomes -1, which toCalendarTime
// turns away.
FatDate splitFatDate(uint16_t word) {
    return FatDate{uint32_t(word & 0x1F), int32_t((word >> 5) & 0x0F) - 1, uint32_t(word >> 9) + 1980};
}

// The fields are taken as local time, and a month or day outside the calendar's range gives -1.
// Too high a day passes the test and is carried over by mktime: 31 April becomes 1 May.
int64_t toCalendarTime(const FatDate& date, const FatTime& time) {
    if (date.monthIndex < 0 || date.monthIndex > 11 || date.day < 1) return -1;
    std::tm parts{};
    parts.tm_year = int(date.year) - 1900;
    parts.tm_mon = date.monthIndex;
    parts.tm_mday = int(date.day);
    parts.tm_hour = int(time.hours);
    parts.tm_min = int(time.minutes);
    parts.tm_sec = int(time.seconds);
    // A negative value lets mktime work out whether daylight saving applied on that date.
    parts.tm_isdst = -1;
    return int64_t(std::mktime(&parts));
}

// Folds the characters of short names into two classes and leaves the rest as they are: 'B' gives
// 'A', ';' gives '+', 'b' stays 'b'. The tests against 0x80 keep the casts from cutting a wide
// unit, as 0x0141 would otherwise read as 0x41.
char16_t longNameCharClass(char16_t unit) {
    if (unit < 0x80 && isSpecial(uint8_t(unit))) return u'+';
    if (unit < 0x80 && (isOrdinary(uint8_t(unit)) || unit == u' ')) return u'A';
    return unit;
}

// Zero ends a long name and 0xFFFF pads it; 0xFEFF is the byte order mark and 0xFFFE its swapped
// form.
bool isValidNameUnit(char16_t unit) { return unit != 0 && unit != 0xFEFF && unit != 0xFFFE && unit != 0xFFFF; }

namespace {

// Code page 437, bytes 0x80-0xFF.
constexpr char16_t cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// One unit at a time is enough, because cp437High holds no surrogates. 0x00E9 becomes C3 A9, and
// 0x2592 becomes E2 96 92.
void appendUtf8(std::string& out, char16_t unit) {
    if (unit < 0x80) {
        out += char(unit);
    } else if (unit < 0x800) {
        out += char(0xC0 | (unit >> 6));
        out += char(0x80 | (unit & 0x3F));
    } else {
        out += char(0xE0 | (unit >> 12));
        out += char(0x80 | ((unit >> 6) & 0x3F));
        out += char(0x80 | (unit & 0x3F));
    }
}

}  // namespace

std::string oemToUtf8(const std::string& text) {
    std::string out;
    // Twice the length is a first guess; a text of box-drawing characters needs three bytes for
    // each and makes the string grow.
    out.reserve(text.size() * 2);
    for (char c : text) {
        const uint8_t b = uint8_t(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, cp437High[b - 0x80]);
    }
    return out;
}

// "README  " and "TXT" give "README.TXT"; a blank extension adds no dot. The result still holds
// OEM bytes.
std::string shortNameText(const uint8_t* entry) {
    const std::string base = Utils::trim(std::string(reinterpret_cast<const char*>(entry), 8));
    const std::string extension = Utils::trim(std::string(reinterpret_cast<const char*>(entry + 8), 3));
    return extension.empty() ? base : base + "." + extension;
}

// Rebuilds the 11 stored bytes first, since the checksum in long-name parts covers that form:
// "A.B" becomes A, seven blanks, B and two blanks. The name must therefore be in its stored bytes,
// before oemToUtf8. A base longer than eight characters before the dot gives 0.
uint8_t shortNameChecksum(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 8) return 0;
    std::string padded = dot == std::string::npos ? name : name.substr(0, dot);
    padded.resize(std::max<size_t>(padded.size(), 8), ' ');
    if (dot != std::string::npos) padded += name.substr(dot + 1);
    padded.resize(11, ' ');
    uint8_t sum = 0;
    // Rotates the sum right by one bit and adds the next byte, dropping the carry: a sum of 0x01
    // turns into 0x80 before the addition.
    for (char c : padded) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + uint8_t(c));
    return sum;
}

}  // namespace FileSystems
