#pragma once
// Reads shared by the audio and video recognizers: every walk over a
// candidate is cut at the type's largest file, so that a stream running on
// through a medium (or data that merely looks like one) is not followed
// further than any file of the type can reach.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "fileinf/DataView.h"
#include "fileinf/Parser.h"
#include "recognition/ContentTypeRecord.h"

namespace ContentRecognition::MediaReads {

// The first `limit` bytes of another view: reads that reach past them are
// refused (null), as at the end of a medium. Not owned; the parent must
// outlive it. Holds no buffer of its own, so it costs nothing to create.
class BoundedView final : public Utils::DataView {
public:
    BoundedView(Utils::DataView& parent, uint64_t limit) : m_parent(parent), m_limit(limit) {}

    void setReadAhead(uint64_t bytes) override { m_parent.setReadAhead(bytes); }
    uint32_t getBlockSize() const override { return m_parent.getBlockSize(); }
    uint64_t getBlockCount() const override {
        const uint32_t blockSize = m_parent.getBlockSize();
        if (blockSize == 0) return 0;
        return std::min(m_parent.getBlockCount(), m_limit / blockSize + (m_limit % blockSize != 0));
    }
    uint32_t getMaxDataLength() const override { return m_parent.getMaxDataLength(); }
    uint64_t alignOffset(uint64_t offset) const override { return m_parent.alignOffset(offset); }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        if (offset >= m_limit || length > m_limit - offset) return nullptr;
        return m_parent.getData(offset, length);
    }

private:
    Utils::DataView& m_parent;
    uint64_t m_limit;
};

// The view of a candidate cut just past the record's largest file: a walk
// that reaches the cut yields a size the analyzer refuses.
inline BoundedView boundedToType(Utils::DataView& view, const ContentTypeRecord& record) {
    return BoundedView(view, record.maxSize + 1);
}

struct ParsedFile {
    uint64_t size = 0;      // 0: not the parser's format
    uint32_t fileType = 0;  // the parser's FileType, with the file-type flag
    bool endFound = false;  // the parser met the file's end (prEndFound)
};

// Runs a parser of type P over the candidate's view, cut at the record's
// largest file; the parser lives only for this call.
template <class P>
ParsedFile parseBounded(Utils::DataView& view, const ContentTypeRecord& record, uint32_t flags) {
    BoundedView bounded = boundedToType(view, record);
    P parser(&bounded);
    const int result = parser.parse(flags);
    if (result == FileInf::Parser::prNotThisFormat) return {};
    return {parser.getEndOffset(), parser.getFileType(), result == FileInf::Parser::prEndFound};
}

}  // namespace ContentRecognition::MediaReads

namespace ContentRecognition::MediaReads {

// The parser a recognizer keeps from checkHeader to getFileSize, run over the
// candidate's view cut at the record's largest file.
class KeptParser {
public:
    KeptParser(Utils::DataView& view, const ContentTypeRecord& record) : m_bounded(boundedToType(view, record)) {}

    // Parses with a new P unless a parser is kept already; keeps it unless
    // the data is not its format. True when a parser is kept.
    template <class P>
    bool parseOnce(uint32_t flags) {
        if (m_parser) return true;
        auto parser = std::make_unique<P>(&m_bounded);
        m_result = parser->parse(flags);
        if (m_result != FileInf::Parser::prNotThisFormat) m_parser = std::move(parser);
        return m_parser != nullptr;
    }
    // The kept parser, or null.
    const FileInf::Parser* get() const { return m_parser.get(); }
    // What the kept parser's parse answered (prEndFound or prNoEndMark).
    int lastResult() const { return m_result; }

private:
    BoundedView m_bounded;  // declared first: the parser reads it until its end
    std::unique_ptr<FileInf::Parser> m_parser;
    int m_result = FileInf::Parser::prNotThisFormat;
};

}  // namespace ContentRecognition::MediaReads
