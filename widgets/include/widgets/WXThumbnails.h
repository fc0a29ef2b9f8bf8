#pragma once
// The horizontal strip of thumbnails on the scan page: one row of framed image
// wells, each with a check box and a label, a scroll button at each end, a
// scroll bar along the bottom and an in-place label editor. It keeps the
// ThumbnailStrip contract; getClientWidth is the items area's width (between
// the scroll buttons). The strip owns its items; the listener is not owned and
// is detached before the items are deleted. UI thread only.
//
// While the strip has the keyboard focus a dashed mark runs along the middle
// of the selected item's frame, or along the strip's edge when no selected
// item is in view.
//
// Everything is drawn into a back buffer that paint and erase only copy; any
// number of changes between two paints costs one rendering.
#include <cstdint>
#include <deque>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "widgets/ScrollClock.h"
#include "widgets/ThumbnailStrip.h"
#include "widgets/WXThumbnailsGeometry.h"
#include "widgets/WXThumbnailsSettings.h"

namespace WXUtils {

class WXThumbnails : public wxPanel, public ThumbnailStrip {
public:
    static constexpr wxWindowID kWindowId = 10025;
    // The command event the strip posts to itself to open a label's editor
    // once the click that asked for it has been handled.
    static constexpr int kStartEditingEventType = 99999;

    // No window: Create it afterwards.
    WXThumbnails();
    explicit WXThumbnails(wxWindow* parent);
    ~WXThumbnails() override;

    // False (and no children) when the panel cannot be created.
    bool Create(wxWindow* parent);

    // Settings are clamped (WXThumbnailsSettings::clamped) before use.
    const WXThumbnailsSettings& getSettings() const { return settings; }
    void setSettings(const WXThumbnailsSettings& value);
    // Pixels per second while a scroll button is held; clamped to
    // 1 .. 2^31 - 1 (a missing skin value arrives as -1).
    void setScrollPixelsPerSecond(int64_t value);
    uint32_t getScrollPixelsPerSecond() const { return scrollPixelsPerSecond; }
    // Normal, hover, pushing, disabled; only the normal one's size is measured.
    void setLeftButtonBitmaps(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing,
                              const wxBitmap& disabled);
    void setRightButtonBitmaps(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing,
                               const wxBitmap& disabled);
    void setCheckboxBitmaps(const wxBitmap& normalUnchecked, const wxBitmap& normalChecked,
                            const wxBitmap& hoverUnchecked, const wxBitmap& hoverChecked);
    bool areCheckboxesEnabled() const { return checkboxesEnabled; }
    // Not owned; tests give a fake clock. Null restores the steady clock.
    void setClock(const ScrollClock* value);

    void updateLayout();
    const WXThumbnailsGeometry& getGeometry() const { return geometry; }

    // ThumbnailStrip.
    void setEventHandler(WXThumbnailsEventHandler* handler) override { eventHandler = handler; }
    int32_t getItemCount() const override { return static_cast<int32_t>(items.size()); }
    WXThumbnailsItem* getItem(int32_t position) override;
    WXThumbnailsItem* insertItem(int32_t position, const wxString& label) override;
    void removeItem(int32_t position) override;
    int32_t getItemPitch() const override { return geometry.itemPitch; }
    int32_t getClientWidth() const override { return geometry.itemsArea.width; }
    int32_t getScrollOffset() const override { return scrollOffset; }
    void setScrollOffset(int32_t pixels) override;
    int32_t getFirstVisibleItem() const override { return scrollOffset / geometry.itemPitch; }
    int32_t getVisibleItemCount() const override;
    bool isItemVisible(const WXThumbnailsItem& item) const override;
    int32_t getSelection() const override { return selection; }
    void setSelection(int32_t position) override;
    void refresh() override;

    WXThumbnailsItem* appendItem(const wxString& label) { return insertItem(getItemCount(), label); }
    // Deletes every item; the selection becomes -1 without a notification.
    void clear();
    int32_t getMaxScrollOffset() const;
    void scrollBy(int32_t delta) { setScrollOffset(scrollOffset + delta); }
    void ensureVisible(int32_t position);
    void updateScrollBar();
    ThumbnailHit hitTest(const wxPoint& point) const;
    ThumbnailHit getHover() const { return hover; }
    ThumbnailHit getPressed() const { return pressed; }

    // Label editing: one label at a time; only Return commits.
    void startEditing(int32_t position);
    void cancelEditing();
    void completeEditing();
    bool isEditing() const { return editIndex >= 0; }
    int32_t getEditIndex() const { return editIndex; }
    bool isLabelAcceptable();
    wxTextCtrl* getEditor() const { return editor; }
    wxScrollBar* getScrollBar() const { return scrollBar; }

    // The strip as it is shown now (rendered first when something changed);
    // invalid while there is no room above the scroll bar.
    const wxBitmap& getRendering();

    // Moves the offset as far as the time since a scroll button was pressed
    // says (the 5 ms timer calls it; nothing happens while no button is held).
    void stepButtonScrolling();
    bool isScrollTimerRunning() const { return timer.IsRunning(); }

    void SetFocus() override;
    bool AcceptsFocus() const override { return true; }
    // Always true: the strip keeps the focus itself whatever its children are.
    void SetCanFocus(bool canFocus) override;

protected:
    wxSize DoGetBestSize() const override;
    // Where the mouse is, in client coordinates (tests replace it).
    virtual wxPoint pointerPosition() const;

private:
    void init();
    void render();
    void drawFocusMark(wxDC& dc, const wxSize& client);
    void layoutArea();
    void redraw();
    void setHover(const ThumbnailHit& value);
    void setPressed(const ThumbnailHit& value);
    void toggleCheck(int32_t position);
    void stopButtonScrolling();
    // On release of a scroll button: scrolled at least one item from the press.
    void finishButtonClick(int zone);
    void placeScrollBar();
    void placeEditor();
    void closeEditor();
    const wxBitmap& buttonBitmap(const wxBitmap* set, int zone, bool atEnd) const;

    void onPaint(wxPaintEvent& event);
    void onEraseBackground(wxEraseEvent& event);
    void onSize(wxSizeEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeaveWindow(wxMouseEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onScroll(wxScrollEvent& event);
    void onTimer(wxTimerEvent& event);
    void onStartEditing(wxCommandEvent& event);
    void onEditorKeyDown(wxKeyEvent& event);
    void onEditorText(wxCommandEvent& event);
    void OnEditorLostFocus(wxFocusEvent& event);
    void onFocus(wxFocusEvent& event);

    wxBitmap leftButton[4];
    wxBitmap rightButton[4];
    wxBitmap checkbox[4];
    std::deque<WXThumbnailsItem*> items;
    WXThumbnailsEventHandler* eventHandler = nullptr;
    int32_t editIndex = -1;
    bool checkboxesEnabled = true;
    uint32_t scrollPixelsPerSecond = 1000;
    WXThumbnailsSettings settings;
    WXThumbnailsGeometry geometry;
    int textHeight = 8;
    ThumbnailHit hover;
    ThumbnailHit pressed;
    wxBitmap backBuffer;
    bool focused = false;
    // The focus mark last drawn; remade when the marked rectangle's size changes.
    wxBitmap focusMark;
    int32_t scrollOffset = 0;
    bool dirty = true;
    wxTimer timer;
    wxScrollBar* scrollBar = nullptr;
    wxTextCtrl* editor = nullptr;
    int32_t selection = -1;
    int64_t scrollStartTime = 0;
    int32_t scrollStartOffset = 0;
    const ScrollClock* clock = nullptr;

    wxDECLARE_ABSTRACT_CLASS(WXThumbnails);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace WXUtils
