#include "recognition/ContentRecognizers/SignatureOnlyRecognizers.h"

#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

namespace {

template <uint32_t Index>
uint64_t recordedSpan(Utils::DataView&, const ContentTypeRecord&) {
    return 0;
}

using FileInf::Bytes::be32;

// Sun audio: ".snd", the data's offset and size, its encoding, sample rate
// and channels, all big-endian 32-bit. A size of ~0 is "not recorded". The
// samples after the header carry nothing that confirms the size: the span
// sizes the find, whose end stays unproven.
template <>
uint64_t recordedSpan<62>(Utils::DataView& view, const ContentTypeRecord& record) {
    const uint8_t* header = Utils::DataView::fetch(view, 24, 0);
    if (header == nullptr) return 0;
    const uint32_t offset = be32(header + 4), size = be32(header + 8), encoding = be32(header + 12);
    const uint32_t rate = be32(header + 16), channels = be32(header + 20);
    if (size == 0xFFFFFFFF || offset < 24 || offset > 65536 || encoding == 0 || encoding > 27 || rate == 0 ||
        rate > 1000000 || channels == 0 || channels > 64)
        return 0;
    const uint64_t span = uint64_t(offset) + size;
    return span <= record.maxSize ? span : 0;
}

}  // namespace

#define KX_DEFINE_SIGNATURE_ONLY_RECOGNIZER(suffix, index)                                   \
    static_assert(index >= firstSignatureOnlyType && index < contentTypeTableSize);          \
    ContentRecognizer##suffix::ContentRecognizer##suffix(Utils::DataView* view)              \
        : ContentRecognizer(view, contentTypeTable[index]) {}                                \
    std::unique_ptr<ContentRecognizer> ContentRecognizer##suffix::create(Utils::DataView* view) { \
        return std::make_unique<ContentRecognizer##suffix>(view);                            \
    }                                                                                        \
    uint64_t ContentRecognizer##suffix::getRecordedSpan() {                                  \
        return recordedSpan<index>(view(), contentTypeTable[index]);                         \
    }

KX_SIGNATURE_ONLY_TYPES(KX_DEFINE_SIGNATURE_ONLY_RECOGNIZER)

#undef KX_DEFINE_SIGNATURE_ONLY_RECOGNIZER

}  // namespace ContentRecognition
