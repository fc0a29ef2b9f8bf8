#include "recognition/ContentRecognizers/SignatureOnlyRecognizers.h"

#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

#define KX_DEFINE_SIGNATURE_ONLY_RECOGNIZER(suffix, index)                                   \
    static_assert(index >= firstSignatureOnlyType && index < contentTypeTableSize);          \
    ContentRecognizer##suffix::ContentRecognizer##suffix(Utils::DataView* view)              \
        : ContentRecognizer(view, contentTypeTable[index]) {}                                \
    std::unique_ptr<ContentRecognizer> ContentRecognizer##suffix::create(Utils::DataView* view) { \
        return std::make_unique<ContentRecognizer##suffix>(view);                            \
    }

KX_SIGNATURE_ONLY_TYPES(KX_DEFINE_SIGNATURE_ONLY_RECOGNIZER)

#undef KX_DEFINE_SIGNATURE_ONLY_RECOGNIZER

}  // namespace ContentRecognition
