#pragma once
// Reads one ID3 tag at a given offset of a view: a 128-byte version-1 tag
// ("TAG") or a version-2 tag ("ID3", or a "3DI" footer read with the same
// header layout; versions 2.2, 2.3 and 2.4).
//
// The tag's length is always reported as the end offset, so callers can step
// over it; texts, track number, duration and a date are filled only when
// metadata is asked for. The parser sets no FileType. Without metadata only
// the header is read; with it the version-2 body is copied once into memory
// of at most the size the view still holds after the header.
//
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "fileinf/Parser.h"

namespace FileInf {

class ID3Parser : public Parser {
public:
    // A parser over the view from `begin` to the view's end.
    ID3Parser(Utils::DataView* view, uint64_t begin);
    ~ID3Parser() override;

    float getDuration() const { return m_duration; }       // seconds; 0 = none
    uint64_t getTimeStamp() const { return m_timeStamp; }  // microseconds since 1970; 0 = none
    const std::string& getTitle() const { return m_title; }
    const std::string& getArtist() const { return m_artist; }
    const std::string& getAlbum() const { return m_album; }
    const std::string& getGenre() const { return m_genre; }
    const std::string& getCopyright() const { return m_copyright; }
    const std::string& getOriginalFileName() const { return m_originalFileName; }
    int32_t getTrackNumber() const { return m_trackNumber; }  // 0 = none

    // Name of a version-1 genre byte; empty for 126 and above.
    static const char* getGenreName(uint8_t index);
    // Date text "YYYY[-MM[-DD[Thh[:mm[:ss]]]]]" split at "-", "T" and ":"
    // (pieces of other lengths than 2 after the year are ignored) as local
    // time; 0 when it is not a date or lies before 1970.
    static uint64_t parseDate(const std::string& text);

protected:
    // 0 a tag was read (end offset = its length); 2 no tag here, or a
    // version-2 tag whose header or body cannot be read.
    int doParse() override;
    void reset() override;

private:
    enum class Layout { v22, v23, v24 };

    bool readVersion1();
    bool readVersion2();
    bool copyBody(uint64_t size, bool unsynchronised);
    void walkFrames(Layout layout, bool extendedHeader);
    void applyFrame(Layout layout, const char* id, uint64_t data, uint64_t size);
    std::string frameText(uint64_t data, uint64_t size) const;

    std::vector<uint8_t> m_body;  // version-2 body, unsynchronisation undone
    float m_duration = 0;
    uint64_t m_timeStamp = 0;
    std::string m_title, m_artist, m_album, m_genre, m_copyright, m_originalFileName;
    int32_t m_trackNumber = 0;
};

}  // namespace FileInf
