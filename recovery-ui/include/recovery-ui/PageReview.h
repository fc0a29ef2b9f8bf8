#pragma once
// The fourth page: a summary of the choices (categories, source, brand) and
// the folder the finds are saved in, with a button that changes the folder.
// The values come from the controller (ReviewSummary) on every refresh.
#include <array>
#include <string>

#include "recovery-ui/BasePage.h"
#include "widgets/WXPushButtonController.h"

class wxCommandEvent;
class wxPaintEvent;
class wxPanel;
class wxStaticText;

namespace WXUtils {
class TransparentBitmap;
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class PageReview : public BasePage {
public:
    PageReview() = default;
    PageReview(wxWindow* parent, const wxSize& size);
    ~PageReview() override;

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override {}
    void refreshData() override;
    // Return starts the search; the folder button is a Tab away.
    bool focusStartsAtNext() const override { return true; }
    // A save folder on the source is refused: told, and another asked for.
    bool canGoNext() override;
    // The first tick after the page shows: a save folder on the source is
    // told at once.
    void onTimer() override;

    wxStaticText* getCategoryValue() const { return m_values[0]; }
    wxStaticText* getDeviceValue() const { return m_values[1]; }
    wxStaticText* getBrandValue() const { return m_values[2]; }
    wxStaticText* getDestinationValue() const { return m_values[3]; }
    wxPanel* getLeftArea() const { return m_leftArea; }
    WXUtils::TransparentButton* getDestinationButton() const { return m_destinationButton; }
    WXUtils::TransparentText* getDestinationButtonCaption() const { return m_destinationButtonCaption; }
    WXUtils::TransparentBitmap* getCategoryBitmap(int category) const { return m_categoryBitmaps[size_t(category)]; }
    WXUtils::TransparentBitmap* getBrandBitmap() const { return m_brandBitmap; }

    // Shows the UTF-8 path in the destination field, shortened to the field's
    // width (see shortenToWidth).
    void setDestinationText(const std::string& path);

private:
    void createControls();
    // `text` in `field`, shortened in its path's middle to the field's width.
    void setShortenedText(wxStaticText* field, const wxString& text);
    void onChooseDestination(wxCommandEvent& event);
    // The folder chooser; the folder chosen is stored, or told why not.
    void chooseDestination();
    // When the save folder lies on the source: tells so and opens the
    // chooser. True when the folder (now) lies elsewhere.
    bool moveDestinationOffSource();
    void onPaintBox(wxPaintEvent& event);

    wxPanel* m_leftArea = nullptr;
    wxPanel* m_rightArea = nullptr;
    std::array<wxPanel*, 4> m_boxes{};
    std::array<WXUtils::TransparentText*, 4> m_captions{};
    std::array<wxStaticText*, 4> m_values{};
    std::array<WXUtils::TransparentBitmap*, 4> m_categoryBitmaps{};
    WXUtils::TransparentBitmap* m_deviceBitmap = nullptr;
    WXUtils::TransparentBitmap* m_brandBitmap = nullptr;
    WXUtils::TransparentBitmap* m_destinationBitmap = nullptr;
    wxPanel* m_buttonColumn = nullptr;
    WXUtils::TransparentButton* m_destinationButton = nullptr;
    WXUtils::TransparentText* m_destinationButtonCaption = nullptr;
    WXUtils::WXPushButtonController m_destinationButtonController;
    bool m_sourceChecked = false;

    wxDECLARE_DYNAMIC_CLASS(PageReview);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
