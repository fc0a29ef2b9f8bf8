#pragma once
// The second page: four toggles for the file categories to look for (image,
// video, audio, other) and the list of camera brands. The choices live in the
// controller (TypeBrandChoice); Next waits for a brand and a category.
#include <array>

#include "recovery-ui/BasePage.h"
#include "widgets/WXToggleButtonController.h"

class wxCommandEvent;
class wxGrid;
class wxGridEvent;
class wxKeyEvent;

namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class PageTypeBrand : public BasePage {
public:
    PageTypeBrand() = default;
    PageTypeBrand(wxWindow* parent, const wxSize& size);
    ~PageTypeBrand() override;

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override {}
    void refreshData() override;
    bool isNextEnabled() override;

    wxGrid* getBrandGrid() const { return m_brandGrid; }
    WXUtils::TransparentText* getBrandLabel() const { return m_brandLabel; }
    // Category 0..3 (TypeCategory).
    WXUtils::TransparentButton* getCategoryButton(int category) const { return m_buttons[size_t(category)]; }
    WXUtils::TransparentText* getCategoryLabel(int category) const { return m_labels[size_t(category)]; }
    const WXUtils::WXToggleButtonController& getCategoryToggle(int category) const {
        return m_toggles[size_t(category)];
    }

private:
    void createControls();
    void fitBrandColumn();
    void onToggleCategory(wxCommandEvent& event);
    void onBrandSelected(wxGridEvent& event);
    void onBrandKey(wxKeyEvent& event);
    // The question above the brands, after the kinds it narrows.
    void setBrandQuestion();

    WXUtils::TransparentText* m_fileTypesLabel = nullptr;
    std::array<WXUtils::TransparentButton*, 4> m_buttons{};
    std::array<WXUtils::TransparentText*, 4> m_labels{};
    WXUtils::TransparentText* m_brandLabel = nullptr;
    wxGrid* m_brandGrid = nullptr;
    std::array<WXUtils::WXToggleButtonController, 4> m_toggles;

    // Set while the rows are rebuilt or reselected: the grid's own cursor
    // moves then are no choice of the user.
    bool m_refreshingRows = false;

    wxDECLARE_DYNAMIC_CLASS(PageTypeBrand);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
