#pragma once
// The Unicode 5.1 case-folding pairs (code point, last code point of its folding)
// in the order of that version's CaseFolding.txt, ended by a pair whose source is 0.
#include <cstddef>
#include <cstdint>

namespace Utils {

struct CaseFoldPair {
    uint32_t source;
    uint32_t target;
};

extern const CaseFoldPair kCaseFoldTable[];
extern const size_t kCaseFoldPairCount;  // without the end marker

}  // namespace Utils
