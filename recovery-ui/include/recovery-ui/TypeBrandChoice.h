#pragma once
// The workflow of the type and brand page, without a window: the four file
// categories (bits of "EnabledDataTypeCategories") and the camera brand
// ("SelectedBrand"), both kept by the base controller. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/TranslationVariables.h"

namespace KXApp {
class KXBaseController;
}

namespace KXUI {

// Category numbers of the page's toggles, in the order of their buttons.
enum TypeCategory : int32_t { tcImage = 0, tcVideo = 1, tcAudio = 2, tcOther = 3, tcCount = 4 };

class TypeBrandChoice {
public:
    explicit TypeBrandChoice(KXApp::KXBaseController& controller) : m_controller(controller) {}

    // The brands' names in the controller's order: row i shows brand i.
    std::vector<std::string> brandRows() const;
    // The toggle of `category` went up or down: its bit follows.
    void setCategory(int32_t category, bool down);
    // The look of a toggle: down when its bit is set and the toggle is shown
    // (a hidden category keeps its bit, but its toggle stays up).
    bool isCategoryDown(int32_t category, bool shown) const;
    // The brand of that row becomes the selected one; false for a row that is
    // no brand (nothing changes).
    bool chooseRow(int row);
    // With no brand selected: the neutral one (the one taking the most file
    // types: any camera, a phone or not sure) becomes the selected one, as
    // the page's text says a brand is optional.
    void chooseNeutralIfNone();
    // The row of the selected brand; -1 when none is selected.
    int selectedRow() const;
    // A brand is chosen and at least one category bit is set.
    bool isNextEnabled() const;
    // "Photos" and "Videos", "1" when ticked, else empty: the brand question
    // asks about the kinds a brand narrows.
    Translation::Variables questionVariables() const;

private:
    KXApp::KXBaseController& m_controller;
};

}  // namespace KXUI
