#pragma once
// Decides which TIFF-based format a parsed TIFF tree is (TIFF or one of the
// camera raws) and how long the file is.
//
// The constructor does all the work; the results are then only read. The
// parser is not owned, must have parsed successfully (result 0 or 1) and must
// outlive the analyzer. Users accept the analysis only when isValid().
//
// Sizes count from the TIFF header and are 32-bit. Every step that refines the
// size computes in 64 bits: a result that does not fit, or that a step places
// before the end of the TIFF structure itself, leaves the size not computed.
#include <cstdint>
#include <string>

#include "fileinf/FileTypes.h"

namespace FileInf {

class TiffParser;

class TiffAnalyzer {
public:
    explicit TiffAnalyzer(TiffParser& parser);

    bool isIdentified() const { return m_identified; }
    bool isSizeComputed() const { return m_sizeComputed; }
    bool isValid() const { return m_identified && m_sizeComputed; }
    FileType getFileType() const { return m_fileType; }
    uint32_t getSize() const { return m_size; }

    // "Canon", "Nikon", ... for the makes the decision knows, "NoMake" for an
    // empty one, otherwise "UNHANDLED: " and the lower-cased make.
    static std::string normalizeMake(const std::string& make);

private:
    std::string getTagText(uint16_t id) const;
    bool hasTag(uint16_t id) const;
    bool identify();
    void decidePath();
    bool computeSize();

    // Size refinements; each returns false when the size cannot be computed.
    // False, and the size marked as not computable, when size exceeds 32 bits.
    bool setSize(uint64_t size);
    bool jpegSearch(uint32_t window, uint32_t atMost);
    void markerSearch(uint32_t window);
    bool canonStep();
    bool phaseOneStep();
    bool cr2Step();
    bool sonyStep();
    void kdcStep();
    bool dcrStep();
    bool threeFRStep();
    bool orfStep();
    bool panasonicStep();

    TiffParser& m_parser;
    bool m_identified = false;
    bool m_sizeComputed = false;
    FileType m_fileType = ftTIFF;
    uint32_t m_size = 0;
    uint32_t m_structureEnd = 0;
    bool m_overflowed = false;
    std::string m_make;
    std::string m_model;
    std::string m_software;
    std::string m_normalizedMake;
};

}  // namespace FileInf
