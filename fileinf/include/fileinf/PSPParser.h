#pragma once
// Paint Shop Pro images: walks the block chain to the file's end and reads the
// picture size and depth (general image attributes block) and the texts and
// dates of the creator block. Results: 0, or prNotThisFormat for a wrong
// signature or an unreadable attributes block; the type is PSP.
#include <cstdint>
#include <string>

#include "fileinf/Parser.h"

namespace FileInf {

class PSPParser : public Parser {
public:
    // Over [0, end) of the view; the block walk ends at end.
    PSPParser(Utils::DataView* view, uint64_t end);

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getBitDepth() const { return m_bitDepth; }
    // Empty or 0 until found; kept over later parses (reset leaves them).
    const std::string& getTitle() const { return m_title; }
    const std::string& getArtist() const { return m_artist; }
    const std::string& getCopyright() const { return m_copyright; }
    const std::string& getDescription() const { return m_description; }
    // Microseconds since 1970-01-01 UTC.
    uint64_t getCreationTime() const { return m_creationTime; }
    uint64_t getModificationTime() const { return m_modificationTime; }

protected:
    int doParse() override;
    void reset() override;

private:
    void readCreatorFields(uint64_t from);

    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bitDepth = 0;
    std::string m_title;
    std::string m_artist;
    std::string m_copyright;
    std::string m_description;
    uint64_t m_creationTime = 0;
    uint64_t m_modificationTime = 0;
};

}  // namespace FileInf
