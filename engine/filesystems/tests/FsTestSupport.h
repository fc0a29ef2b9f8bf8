#pragma once
// Test helpers of the file-system reconstruction: a medium in memory read in
// 512-byte sectors (with sectors that fail like defective ones), byte writers,
// builders for boot sectors and directory entries, and a runner for the
// command-line tools the oracle tests compare with.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fileinf/DataView.h"
#include "filesystems/Analyzers/AnalyzerFAT1XBootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"
#include "filesystems/Analyzers/AnalyzerFAT32BootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT32Table.h"
#include "filesystems/Analyzers/AnalyzerFATDirectory.h"
#include "filesystems/Analyzers/AnalyzerMBRPartitionScheme.h"
#include "filesystems/ComponentFATDirectory.h"

namespace FsTest {

// A medium of 512-byte sectors in memory; sectors listed in `refused` cannot
// be read, those in `zeroed` come as zeros counted as defective blocks;
// nothing past the end can be read. With `freshCopies` every read hands
// out a new copy and frees the previous one, so that a caller keeping a
// pointer across reads touches freed memory (the sanitizers report it).
// With `holes` its runs of zeros in whole 4 KiB pages are told as known
// zeros, as a sparse image file's holes are.
class SectorView : public Utils::DataView {
public:
    explicit SectorView(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
        m_bytes.resize((m_bytes.size() + 511) / 512 * 512, 0);
    }
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_bytes.size() / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        ++reads;
        if (length != 0 && offset < m_bytes.size()) {
            touched.resize(m_bytes.size() / 512);
            for (uint64_t s = offset / 512; s <= (offset + length - 1) / 512 && s < touched.size(); ++s) touched[s] = true;
        }
        if (length == 0 || offset >= m_bytes.size() || length > m_bytes.size() - offset) return nullptr;
        bool zeros = false;
        for (uint64_t s = offset / 512; s <= (offset + length - 1) / 512; ++s) {
            if (refused.count(s)) return nullptr;
            zeros = zeros || zeroed.count(s) != 0;
        }
        if (zeros) {
            // Served as a block cache serves an unreadable block: zeros, counted.
            m_copy = std::make_unique<uint8_t[]>(length);
            std::memcpy(m_copy.get(), m_bytes.data() + offset, length);
            for (uint64_t s = offset / 512; s <= (offset + length - 1) / 512; ++s)
                if (zeroed.count(s)) {
                    ++defectsServed;
                    const uint64_t from = std::max(s * 512, offset), to = std::min((s + 1) * 512, offset + length);
                    std::memset(m_copy.get() + (from - offset), 0, to - from);
                }
            return m_copy.get();
        }
        if (!freshCopies) return m_bytes.data() + offset;
        m_copy = std::make_unique<uint8_t[]>(length);
        std::memcpy(m_copy.get(), m_bytes.data() + offset, length);
        return m_copy.get();
    }
    const uint8_t* sector(uint64_t s) { return getData(s * 512, 512); }
    bool findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) override {
        if (!holes) return false;
        const auto blank = [&](uint64_t page) {
            return std::all_of(m_bytes.begin() + long(page), m_bytes.begin() + long(page + 4096),
                               [](uint8_t b) { return b == 0; });
        };
        uint64_t page = (offset + 4095) / 4096 * 4096;
        while (page + 4096 <= m_bytes.size() && !blank(page)) page += 4096;
        if (page + 4096 > m_bytes.size()) return false;
        first = page;
        while (page + 4096 <= m_bytes.size() && blank(page)) page += 4096;
        end = page;
        return true;
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

    uint64_t getDefectiveBlocksServed() const override { return defectsServed; }

    std::set<uint64_t> refused;
    std::set<uint64_t> zeroed;  // unreadable, served as zeros
    uint64_t defectsServed = 0;
    uint64_t reads = 0;
    std::vector<bool> touched;  // sectors any read asked for
    uint64_t sectorsTouched() const { return uint64_t(std::count(touched.begin(), touched.end(), true)); }
    bool freshCopies = false;
    bool holes = false;

private:
    std::vector<uint8_t> m_bytes;
    std::unique_ptr<uint8_t[]> m_copy;
};

inline void put8(std::vector<uint8_t>& b, size_t at, uint8_t v) {
    if (b.size() < at + 1) b.resize(at + 1);
    b[at] = v;
}
inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    put8(b, at, uint8_t(v));
    put8(b, at + 1, uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}
inline void putText(std::vector<uint8_t>& b, size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) put8(b, at + i, uint8_t(text[i]));
}
inline void putBytes(std::vector<uint8_t>& b, size_t at, const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) put8(b, at + i, data[i]);
}

// BIOS parameter block values of a boot sector to build.
struct BootSectorFields {
    std::string typeText = "FAT16   ";
    uint16_t bytesPerSector = 512;
    uint8_t sectorsPerCluster = 4;
    uint16_t reserved = 1;
    uint8_t fatCount = 2;
    uint16_t rootEntries = 512;
    uint16_t totalSectors16 = 0;
    uint32_t totalSectors32 = 65536;
    uint16_t fatSectors16 = 64;
    uint32_t fatSectors32 = 0;
    uint32_t rootCluster = 2;
    uint16_t backup = 0;
};

// 512 bytes with signature 0x55 0xAA; FAT32 when the type text says so.
inline std::vector<uint8_t> makeBootSector(const BootSectorFields& fields) {
    std::vector<uint8_t> b(512, 0);
    b[0] = 0xEB, b[1] = 0x3C, b[2] = 0x90;
    putText(b, 3, "MSWIN4.1");
    put16(b, 11, fields.bytesPerSector);
    put8(b, 13, fields.sectorsPerCluster);
    put16(b, 14, fields.reserved);
    put8(b, 16, fields.fatCount);
    put16(b, 17, fields.rootEntries);
    put16(b, 19, fields.totalSectors16);
    put8(b, 21, 0xF8);
    put16(b, 22, fields.fatSectors16);
    put32(b, 32, fields.totalSectors32);
    if (fields.typeText.rfind("FAT32", 0) == 0) {
        put32(b, 36, fields.fatSectors32);
        put32(b, 44, fields.rootCluster);
        put16(b, 48, 1);
        put16(b, 50, fields.backup);
        putText(b, 82, fields.typeText);
    } else {
        putText(b, 54, fields.typeText);
    }
    b[510] = 0x55, b[511] = 0xAA;
    return b;
}

// A short entry: 11 name bytes (blank-padded 8 + 3), attributes, first
// cluster, size, and a valid write stamp (2020-06-15 12:30:10) unless given.
inline FileSystems::RawDirectoryEntry makeEntry(const std::string& name11, uint8_t attributes, uint32_t cluster,
                                                uint32_t size, uint16_t writeDate = (40 << 9) | (6 << 5) | 15,
                                                uint16_t writeTime = (12 << 11) | (30 << 5) | 5) {
    std::vector<uint8_t> b(32, 0);
    std::string padded = name11;
    padded.resize(11, ' ');
    putText(b, 0, padded);
    put8(b, 11, attributes);
    put16(b, 20, uint16_t(cluster >> 16));
    put16(b, 22, writeTime);
    put16(b, 24, writeDate);
    put16(b, 26, uint16_t(cluster));
    put32(b, 28, size);
    FileSystems::RawDirectoryEntry entry;
    std::memcpy(entry.data(), b.data(), 32);
    return entry;
}

// A long-name part: sequence byte, checksum and up to 13 characters (0x0000
// after the last one, 0xFFFF padding).
inline FileSystems::RawDirectoryEntry makeLongNamePart(uint8_t sequence, uint8_t checksum, const std::u16string& chars) {
    static const uint32_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::vector<uint8_t> b(32, 0);
    b[0] = sequence;
    b[11] = 0x0F;
    b[13] = checksum;
    for (size_t i = 0; i < 13; ++i) {
        const uint16_t unit = i < chars.size() ? chars[i] : i == chars.size() ? 0x0000 : 0xFFFF;
        put16(b, offsets[i], unit);
    }
    FileSystems::RawDirectoryEntry entry;
    std::memcpy(entry.data(), b.data(), 32);
    return entry;
}

// 512 bytes from up to 16 entries, the rest zero.
inline std::vector<uint8_t> makeDirectorySector(const std::vector<FileSystems::RawDirectoryEntry>& entries) {
    std::vector<uint8_t> sector(512, 0);
    for (size_t i = 0; i < entries.size() && i < 16; ++i) std::memcpy(sector.data() + 32 * i, entries[i].data(), 32);
    return sector;
}

// The seven structure analyzers in the order a full scan tries them.
inline std::vector<std::unique_ptr<FileSystems::Analyzer>> allAnalyzers(
    uint32_t latestYear = FileSystems::latestEntryYear()) {
    std::vector<std::unique_ptr<FileSystems::Analyzer>> analyzers;
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerMBRPartitionScheme>());
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerFAT1XBootSector>());
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerFAT32BootSector>());
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerFAT12Table>());
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerFAT16Table>());
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerFAT32Table>());
    analyzers.push_back(std::make_unique<FileSystems::AnalyzerFATDirectory>(latestYear));
    return analyzers;
}

// Runs a shell command; its standard output goes to `output`. The exit status.
inline int runCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveTool(const std::string& name) {
    std::string ignored;
    return runCommand("PATH=$PATH:/usr/sbin:/sbin command -v " + name + " >/dev/null 2>&1", ignored) == 0;
}

}  // namespace FsTest
