#pragma once
// The wizard's pages in their order; the step number shown is the kind's value.
#include <cstdint>

namespace KXUI {

enum PageKind : int32_t {
    pkNone = -1,
    pkWelcome = 0,
    pkTypeBrand = 1,
    pkDevice = 2,
    pkReview = 3,
    pkScan = 4,
    pkSave = 5,
    pkCompleted = 6,
};

constexpr int32_t kPageKindCount = 7;

// "Welcome" .. "Completed"; "None" outside 0..6.
const char* getPageKindName(int32_t kind);

}  // namespace KXUI
