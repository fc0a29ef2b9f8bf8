/*
 * Keeps one slot per page kind and builds pages from it: registerBuiltPages fills the slots with
 * small construction functions, and makePage calls the slot's function or falls back to a
 * PagePlaceholder. The sizes come from getInitialPageSize in both cases. Registration has to run
 * before makePage, or a kind that has a real page still comes out as a placeholder.
 */
#include "recovery-ui/PageFactory.h"

#include <array>

#include <wx/gdicmn.h>

#include "recovery-ui/PageCompleted.h"
#include "recovery-ui/PageKind.h"
#include "recovery-ui/PagePlaceholder.h"
#include "recovery-ui/PageSave.h"
#include "recovery-ui/PageScan.h"
#include "recovery-ui/PageDevice.h"
#include "recovery-ui/PageReview.h"
#include "recovery-ui/PageTypeBrand.h"
#include "recovery-ui/PageWelcome.h"

namespace KXUI {

namespace {

// A function-local static is built on first use, so the table exists for whichever caller comes
// first.
std::array<PageMaker, kPageKindCount>& makers() {
    static std::array<PageMaker, kPageKindCount> s_makers;
    return s_makers;
}

}  // namespace

// A kind outside 0 to kPageKindCount - 1 is dropped silently; a second registration of a kind
// replaces the first.
void registerPage(int32_t kind, PageMaker maker) {
    if (kind >= 0 && kind < kPageKindCount) makers()[size_t(kind)] = std::move(maker);
}

wxSize getInitialPageSize(int32_t kind) {
    switch (kind) {
    case pkReview: return wxSize(760, 400);
    case pkSave: return wxSize(400, 400);
    default: return wxSize(400, 300);
    }
}

BasePage* makePage(int32_t kind, wxWindow* parent) {
    if (kind < 0 || kind >= kPageKindCount) return nullptr;
    // A slot that was never registered tests false.
    if (const PageMaker& maker = makers()[size_t(kind)]) return maker(parent);
    return new PagePlaceholder(parent, kind, getInitialPageSize(kind));
}

void registerBuiltPages() {
    registerPage(pkWelcome, [](wxWindow* parent) { return new PageWelcome(parent, getInitialPageSize(pkWelcome)); });
    registerPage(pkScan, [](wxWindow* parent) { return new PageScan(parent, getInitialPageSize(pkScan)); });
    registerPage(pkSave, [](wxWindow* parent) { return new PageSave(parent, getInitialPageSize(pkSave)); });
    registerPage(pkTypeBrand,
                 [](wxWindow* parent) { return new PageTypeBrand(parent, getInitialPageSize(pkTypeBrand)); });
    registerPage(pkDevice, [](wxWindow* parent) { return new PageDevice(parent, getInitialPageSize(pkDevice)); });
    registerPage(pkReview, [](wxWindow* parent) { return new PageReview(parent, getInitialPageSize(pkReview)); });
    registerPage(pkCompleted,
                 [](wxWindow* parent) { return new PageCompleted(parent, getInitialPageSize(pkCompleted)); });
}

}  // namespace KXUI
