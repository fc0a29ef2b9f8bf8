/*
 * Tells whether a view begins with a file of a registered type, and which type and size it has.
 * Signatures and pre-filters first narrow the register to candidates in priority order, then the
 * candidates are tried in turn, through their recognizers where more than the signature is needed.
 * One entry point is content with a fitting signature or header, while the other goes on until a
 * recognizer gives a size its record allows. A DataAccessError from a recognizer counts as a
 * refusal, so a later candidate can still match.
 */
#include "recognition/ContentCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fileinf/DataView.h"
#include "recognition/ContentRecognizer.h"
#include "recognition/ContentTypeImpl.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/ContentTypeRegister.h"

namespace ContentRecognition {

namespace {

// The index is the entry's place in the register, which createRecognizer takes later; a lower
// priority value is tried first.
struct Match {
    uint8_t priority;
    uint32_t index;
};

// The types that size files whose signature matches at the view's start.
std::vector<Match> signatureMatches(const ContentTypeRegister& types, Utils::DataView& view) {
    std::vector<Match> matches;
    const uint64_t size = view.getSize();
    if (size == 0) return matches;
    // The pre-filters see the first bytes, zeros past a short file's end.
    uint8_t head[preFilterLength] = {};
    const uint32_t headLength = uint32_t(std::min<uint64_t>(size, preFilterLength));
    const uint8_t* first = Utils::DataView::fetch(view, headLength, 0);
    if (first == nullptr) return matches;
    std::memcpy(head, first, headLength);
    for (uint32_t i = 0; i < types.getCount(); ++i) {
        const ContentTypeRegisterEntry& entry = types.getEntry(i);
        const ContentTypeRecord& record = *entry.record;
        // Past this line checkFirst is 0 or 1, so the callers need only compare it with 1.
        if (record.sizeUnknown != 0 || record.checkFirst > 1) continue;
        if (entry.preFilter != nullptr && !entry.preFilter(head)) continue;
        const uint32_t count = countSignatures(record);
        for (uint32_t s = 0; s < count; ++s) {
            const ContentSignature& signature = record.signatures[s];
            // Summed in 64 bits so that a large offset cannot wrap; a signature at 4 of length 4
            // is tried in a view of 8 bytes but not of 7.
            if (uint64_t(signature.offset) + signature.length > size) continue;
            const uint8_t* bytes = Utils::DataView::fetch(view, signature.length, signature.offset);
            if (bytes != nullptr && std::memcmp(bytes, signature.bytes, signature.length) == 0) {
                matches.push_back({record.priority, i});
                // One matching signature is enough; going on could list the type twice.
                break;
            }
        }
    }
    // Stable, so types of equal priority keep register order: priorities 2, 1, 2 at indexes 0, 1,
    // 2 are tried as 1, 0, 2.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.priority < b.priority; });
    return matches;
}

}  // namespace

bool startsKnownType(const ContentTypeRegister& types, Utils::DataView& view) {
    for (const Match& match : signatureMatches(types, view)) {
        const ContentTypeRecord& record = *types.getEntry(match.index).record;
        if (record.checkFirst != 1) return true;
        const ContentTypeImpl type(record, nullptr);
        std::unique_ptr<ContentRecognizer> recognizer = types.createRecognizer(match.index, type, &view);
        if (!recognizer) continue;
        try {
            if (recognizer->checkHeader()) return true;
        } catch (const Utils::DataAccessError&) {
        }
    }
    return false;
}

bool startsKnownType(Utils::DataView& view) { return startsKnownType(ContentTypeRegister::get(), view); }

ContentCheck checkContent(const ContentTypeRegister& types, Utils::DataView& view) {
    const std::vector<Match> matches = signatureMatches(types, view);
    ContentCheck check;

    for (const Match& match : matches) {
        const ContentTypeRecord& record = *types.getEntry(match.index).record;
        const ContentTypeImpl type(record, nullptr);
        std::unique_ptr<ContentRecognizer> recognizer = types.createRecognizer(match.index, type, &view);
        if (!recognizer) continue;
        uint64_t found = 0;
        try {
            if (record.checkFirst == 1 && !recognizer->checkHeader()) continue;
            found = recognizer->getFileSize();
        } catch (const Utils::DataAccessError&) {
            found = 0;
        }
        // Zero stands for no size, whether returned or set after a failed read; sizes equal to
        // either record limit still pass.
        if (found == 0 || found < record.minSize || found > record.maxSize) continue;
        check.known = true;
        check.fileType = recognizer->getFileType();
        check.size = found;
        check.end = recognizer->getEnd();
        return check;
    }
    return check;
}

ContentCheck checkContent(Utils::DataView& view) { return checkContent(ContentTypeRegister::get(), view); }

}  // namespace ContentRecognition
