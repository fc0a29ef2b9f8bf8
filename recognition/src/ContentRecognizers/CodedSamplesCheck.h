#pragma once
// Decodes the samples that end a movie's tracks (H.264 and H.265 video from
// its last sync sample, AAC audio) or a photo's last coded picture through
// codec libraries, to tell whether their bytes are theirs: a cut inside a
// coded picture followed by other bytes (random ones read as well as coded
// data to any walk of its units) decodes to errors the decoder tells, or to
// blocks it conceals. H.265 goes through a decoder of its own, which tells
// a slice that runs out of bytes or past its picture; the first library's
// tells nothing there.
//
// A decode without either does not show the bytes damaged; one with them
// does not show where the damage starts (a decoder notices late), so no
// verdict here ends a find: it proves nothing (unprovable), and the find
// keeps every byte it was sized to.
//
// Its memory (the decoder's pictures, from the picture size the track
// records, which bounds what the decoder may allocate) is leased from one
// budget shared by every check running; its work is bounded by the pixels
// of the pictures it decodes.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fileinf/QTParser.h"
#include "recognition/ContentProof.h"
#include "recognition/MemoryBudget.h"

namespace Utils {
class DataView;
}

namespace ContentRecognition {

// One track's last samples, copied.
struct CodedSamples {
    FileInf::QTParser::CodedTail::Codec codec = FileInf::QTParser::CodedTail::Codec::h264;
    std::vector<uint8_t> config;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;   // the samples, one after another
    std::vector<uint32_t> sizes;  // each sample's, in decoding order
    bool endsMediaData = false;   // its last sample is the last in the file
};

// The most pixels a check decodes over all its pictures: 600 pictures of
// 1920x1088.
inline constexpr uint64_t maxDecodedPixels = uint64_t(600) * 1920 * 1088;

// The verdict on one track's samples: whole when each decodes without an
// error the decoder tells and no picture conceals a block; unprovable when
// one does not (the bytes are not the track's, or use a feature the decoder
// lacks), the decoder cannot take the configuration, or `stop` turned true
// (also while it waited for memory); tooCostly when its pictures need more
// than the whole budget or more than maxDecodedPixels.
ProofVerdict checkCodedSamples(const CodedSamples& samples, const std::atomic<bool>& stop,
                               MemoryBudget& memory = MemoryBudget::ofProofs());

// The check of every track's last samples as a proof.
class CodedSamplesProof : public ContentProof {
public:
    // Copies the tails' configurations and samples from the view. Null when
    // the view serves an unreadable block inside them: the find is damaged
    // there, which no decode tells more of.
    static std::unique_ptr<CodedSamplesProof> copy(Utils::DataView& view,
                                                   const std::vector<FileInf::QTParser::CodedTail>& tails);

    // The first track's verdict that is not whole, else whole.
    ProofVerdict run(const std::atomic<bool>& stop) override;
    uint64_t getBytesHeld() const override { return m_bytesHeld; }

private:
    explicit CodedSamplesProof(std::vector<CodedSamples> tracks);

    std::vector<CodedSamples> m_tracks;
    uint64_t m_bytesHeld = 0;
};

}  // namespace ContentRecognition
