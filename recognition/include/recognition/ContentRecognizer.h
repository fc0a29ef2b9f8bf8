#pragma once
// Base of the per-type recognizers. The content analyzer creates one object per
// candidate at a scan position (through the type's factory) and asks it at most
// two questions:
// - checkHeader: only for types with checkFirst 1, once, at match time; true
//   keeps the candidate;
// - getFileSize: only for types with sizeUnknown 0, at most once, on the object
//   that answered checkHeader (for checkFirst types). The length counts from
//   offset 0 of the view; 0 means no file. It tells how it placed the end
//   (getEnd): a recognizer whose data ran out before it found the file's end
//   (the medium's end, or bytes that could not be read), or whose structure
//   breaks off first, answers the size up to there, cut short or broken.
// Both may read the view anywhere and may throw Utils::DataAccessError for a
// range they need and cannot read; the analyzer treats that as a rejection.
// Reading the view invalidates pointers fetched from it earlier.
//
// The view is not owned; the analyzer keeps it alive as long as the
// recognizer. A recognizer is used by one thread only and never reused for
// another position.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/ResultCode.h"
#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentProof.h"

namespace Utils {
class DataView;
class SearchMemo;
}

namespace ContentRecognition {

struct ContentTypeRecord;

using PropertyMap = std::map<std::string, std::string>;

class ContentRecognizer {
public:
    // `fileType` starts as the record's only FileType id, or 0 when the record
    // lists several (the recognizer then sets it while checking or sizing).
    ContentRecognizer(Utils::DataView* view, const ContentTypeRecord& record);
    ContentRecognizer(const ContentRecognizer&) = delete;
    ContentRecognizer& operator=(const ContentRecognizer&) = delete;
    virtual ~ContentRecognizer();

    // Base: false.
    virtual bool checkHeader();
    // Base: 0.
    virtual uint64_t getFileSize();
    // Only for signature-only types (sizeUnknown 1), once, when the hit is
    // queued: the length from offset 0 that the file records for itself,
    // from a header that holds together; 0 when it records none (the hit
    // then ends at the next find). A recognizer answering it leaves its end
    // (getEnd) unproven unless the bytes confirm that size. Base: 0.
    virtual uint64_t getRecordedSpan();

    // The same questions in result-code form; both return resOK. Not used by
    // the analyzer.
    ResultCode checkHeader(bool& accepted);
    ResultCode getFileSize(uint64_t& size);

    uint32_t getFileType() const { return m_fileType; }
    // How getFileSize placed the end. Base: FileEnd::unproven; a recognizer
    // sets marked or walkStops only where the file's bytes prove its end. An
    // end of the file's own (marked) that a proof run here could not prove is
    // unproven or tooCostly.
    FileEnd getEnd() const { return endWithShortfall(m_end, m_shortfall); }
    // How far from offset 0 getFileSize walked the file's own structure,
    // each part checked (frames, packets, records): for a find whose end it
    // did not prove, the part that is surely its own. Base: 0, none.
    uint64_t getWalked() const { return m_walked; }
    // Whether the size is a field the file records over raw samples or
    // pixels that nothing checks (PCM audio, uncompressed pictures, sensor
    // data): a file of another kind found inside, its end proven, shows that
    // size untrue. Base: false.
    bool isSizedOverRawData() const { return m_sizedOverRawData; }
    // Whether a getFileSize that answered 0 found a file of the type whose
    // end it cannot find from its bytes: the analyzer then keeps it as a
    // signature-only hit, ended by the next find (never whole). Base: false.
    bool isEndedByNextFind() const { return m_endedByNextFind; }
    // After getFileSize: where, from offset 0 and past the size, the type's
    // structure was seen to start again behind bytes that are no part of it
    // (a stream's frames behind a damaged block), whether or not a scan
    // position lies there. The analyzer then tries that offset too. Base: 0,
    // none.
    uint64_t getNextStart() const { return m_nextStart; }

    // Proofs: run at once by prove (the default), or, once deferred, handed
    // to the caller (the analyzer) to run elsewhere and settle the find with
    // (FindProofs::applyTo). Set before the first question.
    void deferProofs(bool defer) { m_deferProofs = defer; }
    // The proofs getFileSize deferred, in the order it asked; null when none.
    std::shared_ptr<FindProofs> takeProofs() { return std::move(m_proofs); }
    // A costly check of the find's bytes, from the recognizer's own helpers.
    // Run at once, gives its verdict (one that proves nothing is kept for
    // getEnd). Deferred, gives whole: the recognizer sizes the find as if
    // the proof held, and a broken verdict later ends it where the proof says,
    // with the file type set now.
    ProofVerdict prove(std::unique_ptr<ContentProof> proof);
    // As prove, run at once even when proofs are deferred: for a check whose
    // broken verdict does not end the find where it says (an image the find
    // holds further on).
    ProofVerdict proveNow(std::unique_ptr<ContentProof> proof);
    const PropertyMap& getProperties() const { return m_properties; }
    void setProperties(const PropertyMap& properties) { m_properties = properties; }
    // The scan's shared pattern searches (not owned, may be null) and the
    // medium offset of the view's offset 0; set before the first question.
    void setSearchMemo(Utils::SearchMemo* memo, uint64_t origin) {
        m_searchMemo = memo;
        m_origin = origin;
    }

protected:
    Utils::DataView& view() const { return *m_view; }
    void setFileType(uint32_t fileType) { m_fileType = fileType; }
    void setEnd(FileEnd end) { m_end = end; }
    void setWalked(uint64_t walked) { m_walked = walked; }
    void setSizedOverRawData() { m_sizedOverRawData = true; }
    void setEndedByNextFind() { m_endedByNextFind = true; }
    void setNextStart(uint64_t at) { m_nextStart = at; }
    // The size of a find whose end was not found: at `at` its structure
    // breaks off (FileEnd::broken), or, when `at` reaches the view's end, its
    // data ran out (FileEnd::cutShort, the size cut to the view's end).
    uint64_t endNotFound(uint64_t at);
    // As endNotFound, no larger than `maxSize` (the most a file of the type
    // may be): a find reaching past it is broken there.
    uint64_t endNotFoundWithin(uint64_t at, uint64_t maxSize);
    // The size of a find cut short whose readable structure claims it runs
    // to `claimed` (where the rest should be, other bytes are read): kept up
    // to there and never whole, unproven (cut short at the view's end, broken
    // at `maxSize`). A claim below `minSize` names no file of the type: the
    // find is then ended by the next find (answers 0).
    uint64_t endAsClaimed(uint64_t claimed, uint64_t minSize, uint64_t maxSize);
    // `size`, marked whole when the type's own end was found there, else as
    // endNotFound(size).
    uint64_t endAt(uint64_t size, bool endFound);
    // `size`, from a field or a walk the bytes do not all confirm: marked
    // whole when `proven`; else unproven, or cut short when it reaches the
    // view's end (the size is kept: the medium ends inside it).
    uint64_t endIfProven(uint64_t size, bool proven);
    Utils::SearchMemo* searchMemo() const { return m_searchMemo; }
    // As Utils::findPattern over the view, through the scan's memo when there
    // is one: candidates at many positions searching for one end marker read
    // each byte once.
    uint64_t findForward(const uint8_t* pattern, uint32_t length, uint64_t begin, uint64_t end);
    uint64_t origin() const { return m_origin; }

private:
    PropertyMap m_properties;
    Utils::DataView* m_view;
    uint32_t m_fileType;
    FileEnd m_end = FileEnd::unproven;
    uint64_t m_walked = 0;
    bool m_sizedOverRawData = false;
    bool m_endedByNextFind = false;
    uint64_t m_nextStart = 0;
    ProofVerdict::Kind m_shortfall = ProofVerdict::Kind::whole;  // the first proof here that proved nothing
    bool m_deferProofs = false;
    std::shared_ptr<FindProofs> m_proofs;
    Utils::SearchMemo* m_searchMemo = nullptr;
    uint64_t m_origin = 0;
};

// A cheap test of the first preFilterLength bytes at a candidate position,
// which the analyzer holds anyway, run before a recognizer is created. It
// answers false only where the recognizer would reject the candidate itself,
// so that common media (zero or 0xFF blocks, random data) matching a short
// signature cost no allocation and no parse.
inline constexpr uint32_t preFilterLength = 32;
using ContentPreFilter = bool (*)(const uint8_t* head);

// Creates a recognizer of one class over a view; the caller owns the result.
// Throws std::bad_alloc when memory runs out.
using ContentRecognizerFactory = std::unique_ptr<ContentRecognizer> (*)(Utils::DataView* view);

}  // namespace ContentRecognition
