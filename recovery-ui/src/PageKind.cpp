/*
 * Gives a page kind its fixed English name, or "None" for a kind outside the table.
 */
#include "recovery-ui/PageKind.h"

namespace KXUI {

const char* getPageKindName(int32_t kind) {
    static const char* const names[kPageKindCount] = {"Welcome", "TypeBrand", "Device", "Review",
                                                      "Scan",    "Save",      "Completed"};
    return kind >= 0 && kind < kPageKindCount ? names[kind] : "None";
}

}  // namespace KXUI
