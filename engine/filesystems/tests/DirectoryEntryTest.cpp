/*
 * Builds 32-byte FAT directory entries and 512-byte directory sectors in memory and checks how
 * they are judged and turned into names, dates and checksums. Well-formed entries come from the
 * FsTest builders; small helpers then change single fields of a copy, and tables of such cases run
 * through the code under test. A single entry goes to classifyEntry, a sector of unknown origin to
 * DirectorySectorValidator, a sector of a known directory to KnownDirectoryReader, and long-name
 * parts in disk order to LongNameAccumulator. The validator turns down a whole sector for one bad
 * short entry, while the reader gives up that entry alone. The latest accepted year is passed in,
 * mostly as 2030, so those results don't depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include <random>

#include "FsTestSupport.h"
#include "filesystems/DirectoryEntry.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/KnownDirectoryReader.h"
#include "filesystems/LongNameAccumulator.h"

using namespace FileSystems;
using namespace std::string_literals;
using FsTest::makeEntry;
using FsTest::makeLongNamePart;

namespace {

// Packs a FAT date: years since 1980 from bit 9 up, the month in bits 5 to 8, the day in bits 0 to
// 4. date(2020, 4, 31) is 40 << 9 | 4 << 5 | 31 = 0x509F. Nothing is checked, so the cases below
// can make days and months that don't exist; the year must be 1980 to 2107 to fit its seven bits.
constexpr uint16_t date(uint32_t year, uint32_t month, uint32_t day) {
    return uint16_t((year - 1980) << 9 | month << 5 | day);
}

// The entry is taken by value, so the caller's stays as it was and calls can be nested to change
// several bytes.
RawDirectoryEntry with(RawDirectoryEntry entry, size_t at, uint8_t value) {
    entry[at] = value;
    return entry;
}

// Entries are little-endian: the low byte goes to `at`, the high one after it. `at` may be odd, as
// the first five characters of a long-name part lie at offsets 1, 3, 5, 7 and 9.
RawDirectoryEntry with16(RawDirectoryEntry entry, size_t at, uint16_t value) {
    entry[at] = uint8_t(value);
    entry[at + 1] = uint8_t(value >> 8);
    return entry;
}

// Serves both as an empty entry to classify and as what the known-directory reader must leave in
// place of an entry it passes over.
const RawDirectoryEntry zero{};

// The part with its 0xFFFF padding written as 0x0000, as some writers store it.
RawDirectoryEntry zeroPadded(RawDirectoryEntry part) {
    // Clears every 0xFF byte except the attributes at offset 11, not just the padding. The
    // checksum at offset 13 would be cleared too, so parts given here need one other than 0xFF.
    for (uint8_t& b : part)
        if (&b - part.data() != 11 && b == 0xFF) b = 0;
    return part;
}

}  // namespace

// Pairs of rows that differ in one value pin down each limit, such as tenths of a second 199
// (accepted) and 200 (refused). A changed limit in classifyEntry should make exactly one row of
// its pair fail.
TEST(DirectoryEntryTest, ClassifiesEntries) {
    // The cluster number needs more than 16 bits, so reading it back below proves that the high
    // half (offset 20) and the low half (offset 26) are joined.
    const RawDirectoryEntry file = makeEntry("PHOTO   JPG", 0x20, 0x12345, 5000);
    struct Case {
        const char* what;
        RawDirectoryEntry entry;
        int32_t kind;
        // Rows that leave this out get 2030; only the row that moves the bound to 2031 sets it.
        uint32_t latestYear = 2030;
    };
    // Offsets used below: 11 attributes, 12 reserved byte, 13 tenths of the creation time, 14 and
    // 16 creation time and date, 18 access date, 22 and 24 write time and date. A deleted entry
    // keeps its kind, as 0xE5 replaces only the first character. Days are checked against the
    // month but not against leap years: 29 February 2021 passes, 31 April doesn't.
    const Case cases[] = {
        {"all zero", zero, ecEmpty},
        {"first byte 0, rest not", with(zero, 5, 1), ecInvalid},
        {"file", file, ecFile},
        {"deleted file", with(file, 0, 0xE5), ecFile},
        {"name starting with 0xE5", with(file, 0, 0x05), ecFile},
        // Bytes 0x80-0xFF are OEM characters (0xA5 0x90: Ñ and É in code page 437).
        {"OEM characters in the name", with(with(file, 0, 0xA5), 4, 0x90), ecFile},
        {"OEM character in the extension", with(file, 9, 0x99), ecFile},
        {"0xE5 not at the start", with(file, 3, 0xE5), ecFile},
        {"0x05 not at the start", with(file, 3, 0x05), ecInvalid},
        {"lower-case letter", with(file, 1, 'h'), ecInvalid},
        {"blank inside a file name", makeEntry("MY FILE TXT", 0x20, 3, 1), ecInvalid},
        {"blank inside a label", makeEntry("MY DISK    ", 0x08, 0, 0), ecLabel},
        {"blank first in a label", makeEntry(" DISK      ", 0x08, 0, 0), ecInvalid},
        {"extension character after a blank", makeEntry("A       B C", 0x20, 3, 1), ecInvalid},
        {"subdirectory", makeEntry("DCIM       ", 0x10, 3, 0), ecDirectory},
        // Windows writes 1024 as a folder's size; the size says nothing.
        {"subdirectory with a size", makeEntry("DCIM       ", 0x10, 3, 1024), ecDirectory},
        {"dot", makeEntry(".          ", 0x10, 3, 0), ecDot},
        {"dot dot", makeEntry("..         ", 0x10, 0, 0), ecDotDot},
        {"dot in a file", makeEntry(".          ", 0x20, 3, 0), ecInvalid},
        {"dot name with text after it", makeEntry(".X         ", 0x10, 3, 0), ecInvalid},
        {"attribute bit 6", with(file, 11, 0x60), ecInvalid},
        {"reserved bits 3 and 4", with(file, 12, 0x18), ecFile},
        {"reserved bit 0", with(file, 12, 0x01), ecInvalid},
        {"tenths 199", with(file, 13, 199), ecFile},
        {"tenths 200", with(file, 13, 200), ecInvalid},
        {"31 April", with16(file, 24, date(2020, 4, 31)), ecInvalid},
        {"29 February of any year", with16(file, 24, date(2021, 2, 29)), ecFile},
        {"month 13", with16(file, 24, date(2020, 13, 1)), ecInvalid},
        {"2031 with the bound at 2030", with16(file, 24, date(2031, 1, 1)), ecInvalid},
        {"2031 with the bound at 2031", with16(file, 24, date(2031, 1, 1)), ecFile, 2031},
        {"seconds field 30", with16(file, 22, 30), ecInvalid},
        {"creation time and date both 0", with16(with16(file, 14, 0), 16, 0), ecFile},
        {"creation date 0 with a time", with16(with16(file, 14, 0x0800), 16, 0), ecInvalid},
        {"access date day 0", with16(file, 18, date(2020, 1, 0)), ecInvalid},
        {"long-name part", makeLongNamePart(0x41, 0x12, u"hello.txt"), ecLongName},
        {"long-name part, full", makeLongNamePart(0x41, 0x12, u"abcdefghijklm"), ecLongName},
        {"long-name padding before the end", with16(makeLongNamePart(0x41, 0, u"ab"), 3, 0xFFFF), ecInvalid},
        {"long-name text after the end", with16(makeLongNamePart(0x41, 0, u"ab"), 14, 'x'), ecInvalid},
        {"long-name byte-order mark", with16(makeLongNamePart(0x41, 0, u"ab"), 1, 0xFEFF), ecInvalid},
        {"long-name padded with zeros", zeroPadded(makeLongNamePart(0x41, 0, u"ab")), ecLongName},
        {"long-name padded with zeros and 0xFFFF",
         with16(zeroPadded(makeLongNamePart(0x41, 0, u"ab")), 30, 0xFFFF), ecInvalid},
        {"long-name part without text, padded with zeros", zeroPadded(makeLongNamePart(0x41, 0, u"")), ecInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(classifyEntry(c.entry.data(), c.latestYear).kind, c.kind);
    }
    const EntryClass fileClass = classifyEntry(file.data(), 2030);
    EXPECT_EQ(fileClass.firstCluster, 0x12345u);
    // Only the cluster number differs between these two. The sector validator's cases below rest
    // on the same distinction: "." with cluster 0 marks a root start, with cluster 5 a subfolder's
    // start.
    EXPECT_TRUE(classifyEntry(makeEntry(".          ", 0x10, 0, 0).data(), 2030).dotNamesCluster0);
    EXPECT_FALSE(classifyEntry(makeEntry(".          ", 0x10, 7, 0).data(), 2030).dotNamesCluster0);
}

TEST(DirectoryEntryTest, LatestYearFollowsTheClock) {
    using std::chrono::system_clock;
    // Noon or midnight, the middle of the year keeps the year the same in every time zone; timegm
    // reads the parts as UTC. tm_year counts from 1900 and tm_mon from 0, so 5 is June.
    auto at = [](int year) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = 5;
        parts.tm_mday = 1;
        return system_clock::from_time_t(timegm(&parts));
    };
    // The three results fit the larger of 2030 and the year after the clock's: 2029 gives 2030,
    // 2040 gives 2041.
    EXPECT_EQ(latestEntryYear(at(2026)), 2030u);
    EXPECT_EQ(latestEntryYear(at(2029)), 2030u);
    EXPECT_EQ(latestEntryYear(at(2040)), 2041u);
    // A file written in 2040 is a directory entry in 2040.
    const RawDirectoryEntry file = makeEntry("NEW     TXT", 0x20, 3, 1, date(2040, 5, 30));
    // With the fixed bound of 2030 the 2040 date would make the entry, and with it the sector,
    // invalid. A sector of files alone, with no label or dot entries, counts as a continuation.
    EXPECT_EQ(DirectorySectorValidator(latestEntryYear(at(2040))).validate(FsTest::makeDirectorySector({file}).data()),
              dsContinuation);
}

TEST(DirectoryEntryTest, ValidatesSectors) {
    const RawDirectoryEntry label = makeEntry("MY CARD    ", 0x08, 0, 0);
    const RawDirectoryEntry small = makeEntry("A       TXT", 0x20, 7, 100);
    const RawDirectoryEntry large = makeEntry("B       TXT", 0x20, 90, 3000);
    const RawDirectoryEntry subdir = makeEntry("SUB        ", 0x10, 95, 0);
    // The two dot entries differ only in the cluster they name, which decides between a
    // subfolder's start and a root start once ".." follows.
    const RawDirectoryEntry dot5 = makeEntry(".          ", 0x10, 5, 0);
    const RawDirectoryEntry dot0 = makeEntry(".          ", 0x10, 0, 0);
    const RawDirectoryEntry dotdot = makeEntry("..         ", 0x10, 0, 0);
    const RawDirectoryEntry oddPart = with16(makeLongNamePart(0x41, 0x33, u"abcdef"), 3, 0);  // "a", NUL, "cdef"
    struct Case {
        const char* what;
        std::vector<RawDirectoryEntry> entries;
        int32_t result;
    };
    // A label makes a root start, even beside a "." that lacks its "..". Without a label, "."
    // needs ".." after it to count as a start of either kind; otherwise the sector is a
    // continuation. Doubled labels or dots make it invalid.
    const Case cases[] = {
        {"16 empty entries", {}, dsEmpty},
        {"label and files", {label, small, large}, dsRootStart},
        {"dot naming cluster 5", {dot5, dotdot, small}, dsSubdirStart},
        {"dot naming cluster 0", {dot0, dotdot}, dsRootStart},
        {"dot without dot dot", {dot5, small}, dsContinuation},
        {"dot without dot dot, with a label", {dot5, label}, dsRootStart},
        {"files only", {small, large}, dsContinuation},
        {"two labels", {label, label}, dsInvalid},
        {"two dots", {dot5, dot5, dotdot}, dsInvalid},
        {"one bad entry among good ones", {small, with(large, 2, 'x'), subdir}, dsInvalid},
        // An odd long-name part costs its name, not the sector; it stands
        // only beside a short entry and with a long-name part's fixed fields.
        {"odd long-name part beside files", {small, oddPart, large}, dsContinuation},
        {"odd deleted long-name part beside files", {with(oddPart, 0, 0xE5), large}, dsContinuation},
        {"odd long-name parts without a short entry", {oddPart, makeLongNamePart(0x01, 0, u"x")}, dsInvalid},
        {"odd long-name part naming a cluster", {with(oddPart, 26, 9), small}, dsInvalid},
        {"odd long-name part with a type byte", {with(oddPart, 12, 1), small}, dsInvalid},
        {"odd long-name part numbered 21", {with(oddPart, 0, 0x55), small}, dsInvalid},
    };
    // One validator serves all the cases and the checks after them, so validate() has to forget
    // the sector before: a label or count carried over would change the next result.
    DirectorySectorValidator validator(2030);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validator.validate(FsTest::makeDirectorySector(c.entries).data()), c.result);
    }

    // The getters describe the sector validated last, so each group of checks below first
    // validates its own sector and stops if that fails.
    ASSERT_EQ(validator.validate(FsTest::makeDirectorySector({small, oddPart, large}).data()), dsContinuation);
    ASSERT_EQ(validator.getEntries().size(), 3u);  // the odd part is handed on for the name collector to drop
    EXPECT_EQ(validator.getEntries()[1], oddPart);
    EXPECT_EQ(validator.getDamagedLongNameCount(), 1u);

    // Four entries leave 12 of the sector's 16 slots empty, and those are counted under ecEmpty
    // though getEntries() leaves them out.
    ASSERT_EQ(validator.validate(FsTest::makeDirectorySector({label, small, large, subdir}).data()), dsRootStart);
    EXPECT_EQ(validator.getEntries().size(), 4u);
    EXPECT_EQ(validator.getLabelIndex(), 0);
    EXPECT_EQ(validator.getClassCount(ecFile), 2u);
    EXPECT_EQ(validator.getClassCount(ecEmpty), 12u);
    EXPECT_EQ(validator.getHighCluster(), 95u);  // a directory: no size
    EXPECT_EQ(validator.getHighClusterSize(), 0u);
    // The folder with cluster 95 now comes first: the highest cluster must hold against the lower
    // ones after it, not simply be the last one seen.
    ASSERT_EQ(validator.validate(FsTest::makeDirectorySector({subdir, large, small}).data()), dsContinuation);
    EXPECT_EQ(validator.getHighCluster(), 95u);
    ASSERT_EQ(validator.validate(FsTest::makeDirectorySector({small, large}).data()), dsContinuation);
    EXPECT_EQ(validator.getHighCluster(), 90u);
    // The size belongs to the entry with the highest cluster, here `large`, not to the last or
    // first entry.
    EXPECT_EQ(validator.getHighClusterSize(), 3000u);
}

// In a known directory each entry stands alone: what names no file or folder
// (a damaged entry, a second label, a label outside the root, "." or ".."
// away from a folder's first two entries) is passed over and replaced by zero
// bytes; the rest of the sector is kept.
TEST(DirectoryEntryTest, KnownDirectoryEntriesAreJudgedAlone) {
    // The entries differ in what they are, not in damage; `dot` names cluster 5, the number the
    // readers below are given as the folder's own.
    const RawDirectoryEntry label = makeEntry("MY CARD    ", 0x08, 0, 0);
    const RawDirectoryEntry file = makeEntry("A       TXT", 0x20, 7, 100);
    const RawDirectoryEntry dot = makeEntry(".          ", 0x10, 5, 0);
    const RawDirectoryEntry dotdot = makeEntry("..         ", 0x10, 0, 0);
    const RawDirectoryEntry part = makeLongNamePart(0x41, 0x33, u"abc");
    const RawDirectoryEntry damaged = with(file, 12, 0x21);  // a type byte no writer sets
    struct Case {
        const char* what;
        bool root;
        std::vector<RawDirectoryEntry> entries;
        // One flag for each element of `entries`, in the same order.
        std::vector<bool> kept;
        bool foundDot;
    };
    const Case cases[] = {
        {"root: label, files, a second label", true, {label, file, label, file}, {true, true, false, true}, false},
        {"root: dot names", true, {dot, dotdot, file}, {false, false, true}, false},
        {"folder: dots first, then a label", false, {dot, dotdot, label, file}, {true, true, false, true}, true},
        {"folder: a second dot and dot dot", false, {dot, dotdot, file, dot, dotdot}, {true, true, true, false, false},
         true},
        {"folder: dot naming another cluster", false, {with(dot, 26, 6), dotdot}, {false, true}, false},
        {"damaged entries between files", false, {file, damaged, part, with(file, 11, 0x18), file},
         {true, false, true, false, true}, false},
        // Bits 6 and 7 are unused; the long-name attributes make a part.
        {"unused attribute bits", false, {with(file, 11, 0xA0), with(part, 11, 0x4F)}, {true, true}, false},
        {"odd short names", false,
         {makeEntry("lower   txt", 0x20, 7, 9), makeEntry("A B\\/\"*.TXT", 0x20, 7, 9),
          makeEntry("..      TXT", 0x20, 7, 9)},
         {true, true, true}, false},
        {"control character or leading blank", false,
         {makeEntry("A\x01      TXT", 0x20, 7, 9), makeEntry(" A      TXT", 0x20, 7, 9)}, {false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A reader remembers its position in the directory, the dots it met and its count of
        // passed-over entries, so each case needs a new one. The 5 is the folder's cluster: a "."
        // naming 5 is kept, one naming 6 is dropped and foundDot() stays false.
        KnownDirectoryReader reader(c.root, 5, 2030);
        std::vector<RawDirectoryEntry> entries;
        reader.read(FsTest::makeDirectorySector(c.entries).data(), entries);
        // The sector is filled up with empty entries, but those after the last used one are not
        // handed back. Passed-over entries keep their slot, so index i means the same entry on
        // both sides.
        ASSERT_EQ(entries.size(), c.entries.size());
        uint64_t passedOver = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i], c.kept[i] ? c.entries[i] : zero) << i;
            passedOver += c.kept[i] ? 0 : 1;
        }
        EXPECT_EQ(reader.getPassedOver(), passedOver);
        EXPECT_EQ(reader.foundDot(), c.foundDot);
    }

    // A sector that could not be read moves the folder past its first entries.
    KnownDirectoryReader reader(false, 5, 2030);
    std::vector<RawDirectoryEntry> entries;
    // Without this call the two dots would be the folder's first entries and be kept. The count of
    // exactly 2 below also shows that a skipped sector adds nothing to it by itself.
    reader.skipSector();
    reader.read(FsTest::makeDirectorySector({dot, dotdot}).data(), entries);
    EXPECT_EQ(reader.getPassedOver(), 2u);

    // Names a file system cannot hold are cleaned; "." and ".." of a folder stay.
    const RawDirectoryEntry plain = makeEntry("X       TXT", 0x20, 7, 9);
    // The entry decides whether dots are a name: the text ".." becomes "__" for the file entry
    // `plain` but stays for a real ".." entry. Slashes, backslashes and control characters become
    // "_", one for one.
    EXPECT_EQ(cleanShortName(plain.data(), "A/B\\C.TXT"), "A_B_C.TXT");
    EXPECT_EQ(cleanShortName(plain.data(), "A\x1B.TXT"), "A_.TXT");
    EXPECT_EQ(cleanShortName(plain.data(), ".."), "__");
    // The literal is split because a \x escape takes every hex digit that follows: "\x05BC" would
    // be read as one number.
    EXPECT_EQ(cleanShortName(plain.data(), "\x05" "BC.TXT"), "\x05" "BC.TXT");  // the stored form of 0xE5
    EXPECT_EQ(cleanShortName(dotdot.data(), ".."), "..");
}

TEST(DirectoryEntryTest, RandomSectorsAreRejected) {
    // The fixed seed makes the same 2000 sectors on every run, so a failure can be repeated.
    std::mt19937 random(24);
    DirectorySectorValidator validator(2030);
    std::vector<uint8_t> sector(512);
    for (int round = 0; round < 2000; ++round) {
        for (uint8_t& b : sector) b = uint8_t(random());
        // All 16 entries of a sector would have to look right together, as one bad entry already
        // makes it invalid; random bytes should not manage that.
        EXPECT_EQ(validator.validate(sector.data()), dsInvalid);
    }
}

TEST(LongNameAccumulatorTest, CollectsParts) {
    const std::u16string first13 = u"Holiday photo";  // 13 characters
    const std::u16string rest = u"s 2024!";
    // 0x42 is part number 2 with the flag 0x40 of the name's last part, which lies first on disk;
    // 0x01 is part 1, next to the short entry. Both carry the checksum 0x55 and so belong
    // together.
    const RawDirectoryEntry part2 = makeLongNamePart(0x42, 0x55, rest);
    const RawDirectoryEntry part1 = makeLongNamePart(0x01, 0x55, first13);
    struct Case {
        const char* what;
        std::vector<RawDirectoryEntry> parts;
        std::string name;
    };
    // Live parts must count down by one under one checksum: 3 followed by 1 leaves no name. In
    // wrong order, part 1 has nothing to continue and is dropped, then part 2 starts afresh and
    // gives "s 2024!". Deleted parts have lost their number to 0xE5, so only their order and
    // checksum join them. A surrogate pair may lie across two parts, so text can be turned into
    // UTF-8 only once the parts are joined; a lone half becomes EF BF BD, the replacement
    // character.
    const Case cases[] = {
        {"two parts in disk order", {part2, part1}, "Holiday photos 2024!"},
        {"wrong order", {part1, part2}, "s 2024!"},
        {"checksum differs", {part2, makeLongNamePart(0x01, 0x56, first13)}, ""},
        {"number skipped", {makeLongNamePart(0x43, 0x55, u"x"), part1}, ""},
        {"deleted parts join in disk order", {with(part2, 0, 0xE5), with(part1, 0, 0xE5)}, "Holiday photos 2024!"},
        {"deleted part with another checksum restarts",
         {with(part2, 0, 0xE5), with(makeLongNamePart(0x01, 0x56, first13), 0, 0xE5)},
         "Holiday photo"},
        {"a new first part restarts", {part2, makeLongNamePart(0x41, 0x57, u"new")}, "new"},
        {"lone high surrogate", {makeLongNamePart(0x41, 0, std::u16string(u"ab") + char16_t(0xD83D))},
         "ab\xEF\xBF\xBD"},
        {"lone low surrogate", {makeLongNamePart(0x41, 0, std::u16string(1, char16_t(0xDC00)) + u"z")},
         "\xEF\xBF\xBDz"},
        {"padded with zeros", {zeroPadded(makeLongNamePart(0x41, 7, u"notes.txt"))}, "notes.txt"},
        // A part with text after its end breaks its name: the parts after it
        // are passed over, and the short name stands.
        {"odd last part", {with16(part2, 3, 0), part1}, ""},
        {"odd first part", {part2, with16(part1, 3, 0)}, ""},
        {"odd deleted part", {with(with16(part2, 3, 0), 0, 0xE5), with(part1, 0, 0xE5)}, ""},
        {"odd deleted part, then another name", {with(with16(part2, 3, 0), 0, 0xE5), with(part1, 0, 0xE5),
                                                 makeLongNamePart(0x41, 0x57, u"new")}, "new"},
        {"first part numbered 21", {makeLongNamePart(0x55, 0x55, u"x")}, ""},
        {"pair split over two parts",
         {makeLongNamePart(0x42, 9, std::u16string(1, char16_t(0xDE00))),
          makeLongNamePart(0x01, 9, u"abcdefghijkl" + std::u16string(1, char16_t(0xD83D)))},
         "abcdefghijkl\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongNameAccumulator name;
        for (const RawDirectoryEntry& part : c.parts) name.add(part.data());
        EXPECT_EQ(name.getName(), c.name);
        // clear() must leave the collector empty whatever came before, a broken name included.
        name.clear();
        EXPECT_TRUE(name.empty());
    }
}

// A long name has at most 20 parts: a longer run of deleted parts with one
// checksum is no name, however long it runs.
TEST(LongNameAccumulatorTest, DeletedRunsAreBoundedToTwentyParts) {
    // The part is full, 13 characters, and its number is overwritten by the deletion mark, so the
    // run's length can be bounded only by counting parts.
    const RawDirectoryEntry part = with(makeLongNamePart(0x01, 0x42, u"abcdefghijklm"), 0, 0xE5);
    struct Case {
        size_t parts;
        size_t length;  // of the name, in characters
    };
    // 20 parts give 20 * 13 = 260 characters, and one more empties the name. With 65536 parts the
    // name must still be empty, so a run that is too long may neither start over after a while nor
    // wrap a 16-bit count.
    for (const Case c : {Case{1, 13}, Case{20, 260}, Case{21, 0}, Case{65536, 0}}) {
        SCOPED_TRACE(c.parts);
        LongNameAccumulator name;
        for (size_t i = 0; i < c.parts; ++i) name.add(part.data());
        // The text is plain ASCII, so bytes in the UTF-8 name equal characters.
        EXPECT_EQ(name.getName().size(), c.length);
        // A part with another checksum starts a name of its own.
        name.add(with(makeLongNamePart(0x01, 0x43, u"next"), 0, 0xE5).data());
        EXPECT_EQ(name.getName(), "next");
    }
}

TEST(DirectoryEntryTest, EntryUtilities) {
    // Five bits hold the seconds in steps of two: the stored 29 means 58.
    const FatTime time = splitFatTime((13 << 11) | (45 << 5) | 29);
    EXPECT_EQ(time.hours, 13u);
    EXPECT_EQ(time.minutes, 45u);
    EXPECT_EQ(time.seconds, 58u);
    const FatDate day = splitFatDate(date(2019, 12, 24));
    EXPECT_EQ(day.year, 2019u);
    // Months count from 0, as in std::tm, so December is 11.
    EXPECT_EQ(day.monthIndex, 11);
    EXPECT_EQ(day.day, 24u);
    std::tm parts{};
    parts.tm_year = 119, parts.tm_mon = 11, parts.tm_mday = 24, parts.tm_hour = 13, parts.tm_min = 45;
    // -1 lets mktime work out daylight saving. The expected value is local time, so the comparison
    // holds in whatever time zone the test runs.
    parts.tm_sec = 58, parts.tm_isdst = -1;
    EXPECT_EQ(toCalendarTime(day, time), int64_t(std::mktime(&parts)));
    // A date field of 0 has month 0 and day 0 and names no day, which gives -1 instead of a time.
    EXPECT_EQ(toCalendarTime(splitFatDate(0), time), -1);

    EXPECT_EQ(shortNameText(makeEntry("README  TXT", 0x20, 0, 0).data()), "README.TXT");
    EXPECT_EQ(shortNameText(makeEntry("DCIM       ", 0x10, 0, 0).data()), "DCIM");
    // The part before the dot has 11 characters where a short name holds 8, so there is no
    // checksum to give and the result is 0.
    EXPECT_EQ(shortNameChecksum("TOOLONGNAME.TXT"), 0);
    // The second spelling has blanks up to offset 8 in place of the dot, as the name lies in an
    // entry, and must give the same sum.
    EXPECT_EQ(shortNameChecksum("A.B"), shortNameChecksum("A"s + std::string(7, ' ') + "B"));

    // A class is named by one character that stands for it: "Q" falls under "A" and "[" under "+",
    // while "q" stands for itself.
    EXPECT_EQ(longNameCharClass(u'Q'), u'A');
    EXPECT_EQ(longNameCharClass(u'['), u'+');
    EXPECT_EQ(longNameCharClass(u'q'), u'q');
    EXPECT_FALSE(isValidNameUnit(0xFFFE));
    EXPECT_TRUE(isValidNameUnit(u'x'));

    const RawDirectoryEntry file = makeEntry("FILE    BIN", 0x20, 9, 10);
    // An entry with a cluster needs a size, and a label must have none. The archive bit may
    // accompany the label bit (0x28), the read-only bit may not (0x09).
    EXPECT_TRUE(isPlausibleEntry(file.data(), 2030));
    EXPECT_TRUE(isPlausibleEntry(makeEntry("MY CARD    ", 0x28, 0, 0).data(), 2030));
    EXPECT_FALSE(isPlausibleEntry(makeEntry("MY CARD    ", 0x09, 0, 0).data(), 2030));
    EXPECT_FALSE(isPlausibleEntry(makeEntry("EMPTY   BIN", 0x20, 9, 0).data(), 2030));
    EXPECT_FALSE(isPlausibleEntry(makeEntry("MY CARD    ", 0x28, 0, 10).data(), 2030));
    // Offset 4 is the first blank after "FILE": a stored name has no dot, since the one shown
    // before the extension is implied.
    EXPECT_FALSE(isPlausibleEntry(with(file, 4, '.').data(), 2030));
}
