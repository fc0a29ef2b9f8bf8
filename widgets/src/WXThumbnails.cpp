/*
 * Runs a horizontal strip of thumbnails with labels, optional check boxes, two scroll buttons, a
 * scroll bar and an in-place label editor. Input handlers turn mouse and keys into changes of
 * selection, scrollOffset, hover and pressed; the setters for these ignore unchanged values, call
 * redraw and, except for pressed, tell eventHandler. redraw only marks the back buffer dirty, and
 * the next paint or getRendering rebuilds it. Offsets are content pixels, and the shared geometry
 * object must be laid out before they are clamped. Create must have succeeded before a label can
 * be edited.
 */
#include "widgets/WXThumbnails.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "framework/LogEntry.h"
#include "widgets/FocusRing.h"

namespace WXUtils {

namespace {

// The values index the leftButton and rightButton arrays, so the setters and buttonBitmap depend
// on them.
enum ButtonState { bsNormal = 0, bsHover = 1, bsPushing = 2, bsDisabled = 3 };
enum CheckboxState { csNormalUnchecked = 0, csNormalChecked = 1, csHoverUnchecked = 2, csHoverChecked = 3 };

constexpr int kKeyEnd = WXK_END;
constexpr int kKeyHome = WXK_HOME;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so a very long strip cannot
// produce a negative offset.
int32_t clampToInt(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

wxIMPLEMENT_ABSTRACT_CLASS(WXThumbnails, wxPanel);

// A double click is handled as a plain press; otherwise the second of two quick clicks on a scroll
// button would be lost.
wxBEGIN_EVENT_TABLE(WXThumbnails, wxPanel)
    EVT_PAINT(WXThumbnails::onPaint)
    EVT_ERASE_BACKGROUND(WXThumbnails::onEraseBackground)
    EVT_SIZE(WXThumbnails::onSize)
    EVT_LEFT_DOWN(WXThumbnails::onLeftDown)
    EVT_LEFT_DCLICK(WXThumbnails::onLeftDown)
    EVT_LEFT_UP(WXThumbnails::onLeftUp)
    EVT_MOTION(WXThumbnails::onMotion)
    EVT_LEAVE_WINDOW(WXThumbnails::onLeaveWindow)
    EVT_SCROLL(WXThumbnails::onScroll)
    EVT_KEY_DOWN(WXThumbnails::onKeyDown)
    EVT_SET_FOCUS(WXThumbnails::onFocus)
    EVT_KILL_FOCUS(WXThumbnails::onFocus)
wxEND_EVENT_TABLE()

WXThumbnails::WXThumbnails() { init(); }

// init() comes first so that the clock and the geometry are set before the window exists and can
// receive events.
WXThumbnails::WXThumbnails(wxWindow* parent) {
    init();
    Create(parent);
}

// Works without a window: layoutArea then takes the client size as zero.
void WXThumbnails::init() {
    clock = &ScrollClock::steady();
    settings = settings.clamped();
    updateLayout();
    dirty = true;
}

// The strip owns its items and deletes them here; the child controls belong to the wxWidgets
// window tree and are not deleted.
WXThumbnails::~WXThumbnails() {
    // The listener may already be half gone; it hears nothing of the teardown.
    eventHandler = nullptr;
    timer.Stop();
    for (WXThumbnailsItem* item : items) delete item;
    items.clear();
}

// Returns false if the panel cannot be created, leaving scrollBar and editor unset. That is why
// other methods test both pointers.
bool WXThumbnails::Create(wxWindow* parent) {
    if (!wxPanel::Create(parent, kWindowId, wxDefaultPosition, wxDefaultSize,
                         wxBORDER_NONE | wxTAB_TRAVERSAL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"))
        return false;
    timer.Bind(wxEVT_TIMER, &WXThumbnails::onTimer, this);
    scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL,
                                wxDefaultValidator, "scrollBar");
    // Tab passes the strip as one stop; the keys scroll it.
    scrollBar->DisableFocusFromKeyboard();
    editor = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                            wxBORDER_NONE | wxWANTS_CHARS | wxTE_CENTRE, wxDefaultValidator, "text");
    editor->Bind(wxEVT_KILL_FOCUS, &WXThumbnails::OnEditorLostFocus, this);
    editor->Bind(wxEVT_KEY_DOWN, &WXThumbnails::onEditorKeyDown, this);
    editor->Bind(wxEVT_TEXT, &WXThumbnails::onEditorText, this);
    editor->Hide();
    // The panel's own font replaces any font set before this call, so text height and layout are
    // computed again.
    settings.font = GetFont();
    updateLayout();
    placeScrollBar();
    // onLeftDown posts this event to open the editor once the click has been handled.
    Bind(wxEventTypeTag<wxCommandEvent>(kStartEditingEventType), &WXThumbnails::onStartEditing, this);
    updateScrollBar();
    return true;
}

// The layout is renewed before the offset is clamped, since the limit depends on pitch and area
// width. setScrollOffset returns early if the offset stays the same, so bar, editor and picture
// are updated here in any case.
void WXThumbnails::setSettings(const WXThumbnailsSettings& value) {
    settings = value.clamped();
    updateLayout();
    // The pitch may have changed: keep the offset inside its new range.
    setScrollOffset(scrollOffset);
    updateScrollBar();
    placeEditor();
    refresh();
}

// Zero and negative speeds become 1, so a held button still moves the strip, and in the right
// direction.
void WXThumbnails::setScrollPixelsPerSecond(int64_t value) {
    scrollPixelsPerSecond = static_cast<uint32_t>(std::clamp<int64_t>(value, 1, std::numeric_limits<int32_t>::max()));
}

// Only the normal bitmap's size enters the layout, and buttonBitmap falls back to it for a state
// without a valid image. An invalid normal bitmap therefore removes the button from the drawing.
void WXThumbnails::setLeftButtonBitmaps(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing,
                                        const wxBitmap& disabled) {
    leftButton[bsNormal] = normal;
    leftButton[bsHover] = hover;
    leftButton[bsPushing] = pushing;
    leftButton[bsDisabled] = disabled;
    layoutArea();
    refresh();
}

void WXThumbnails::setRightButtonBitmaps(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing,
                                         const wxBitmap& disabled) {
    rightButton[bsNormal] = normal;
    rightButton[bsHover] = hover;
    rightButton[bsPushing] = pushing;
    rightButton[bsDisabled] = disabled;
    layoutArea();
    refresh();
}

// No new layout is needed: the box is drawn inside a square of labelHeight on the label row.
void WXThumbnails::setCheckboxBitmaps(const wxBitmap& normalUnchecked, const wxBitmap& normalChecked,
                                      const wxBitmap& hoverUnchecked, const wxBitmap& hoverChecked) {
    checkbox[csNormalUnchecked] = normalUnchecked;
    checkbox[csNormalChecked] = normalChecked;
    checkbox[csHoverUnchecked] = hoverUnchecked;
    checkbox[csHoverChecked] = hoverChecked;
    refresh();
}

// The clock is not owned and must outlive its use here; null brings back the steady clock.
void WXThumbnails::setClock(const ScrollClock* value) { clock = value != nullptr ? value : &ScrollClock::steady(); }

void WXThumbnails::updateLayout() {
    geometry.layoutItems(settings);
    textHeight = 8;
    if (settings.font.IsOk()) {
        // Text can be measured only through a device context, so a one-pixel bitmap serves as its
        // surface. "Xy" covers both a capital and a descender; without a valid font the height
        // stays 8.
        wxBitmap surface(1, 1, 32);
        wxMemoryDC dc(surface);
        dc.SetFont(settings.font);
        textHeight = dc.GetTextExtent("Xy").GetHeight();
    }
    layoutArea();
}

// The buttons and the items area for the current client size. Kept up to date
// on every change of size, settings or button bitmaps (and at each rendering),
// so the scroll limits never use an outdated area.
void WXThumbnails::layoutArea() {
    // Before Create there is no window to ask, so the area is laid out for an empty client.
    const wxSize client = GetHandle() != nullptr ? GetClientSize() : wxSize(0, 0);
    const int barHeight = scrollBar != nullptr ? scrollBar->GetSize().GetHeight() : 0;
    const wxSize left = leftButton[bsNormal].IsOk() ? leftButton[bsNormal].GetSize() : wxSize(0, 0);
    const wxSize right = rightButton[bsNormal].IsOk() ? rightButton[bsNormal].GetSize() : wxSize(0, 0);
    geometry.layoutArea(client, barHeight, left, right);
}

WXThumbnailsItem* WXThumbnails::getItem(int32_t position) {
    // Tested before the cast, which would turn a negative position into a huge index; at() throws
    // the same exception type for positions past the end.
    if (position < 0) throw std::out_of_range("thumbnail strip position");
    return items.at(static_cast<size_t>(position));
}

// The position is clamped, not rejected: with three items, -5 inserts at 0 and 100 at 3. The strip
// keeps ownership of the returned item.
WXThumbnailsItem* WXThumbnails::insertItem(int32_t position, const wxString& label) {
    position = std::clamp(position, 0, getItemCount());
    auto* item = new WXThumbnailsItem(this, position, label);
    items.insert(items.begin() + position, item);
    KX_LOG(Log::llDebug) << "insertItem " << position << " DN '" << label.utf8_string() << "'";
    // Each item stores its own index, which isItemVisible relies on, so the items after the new
    // one are renumbered.
    for (int32_t i = position + 1; i < getItemCount(); ++i) items[i]->setIndex(i);
    // The label being edited moves with its item.
    if (editIndex >= position) ++editIndex;
    // The selection stays with its item: with item 2 selected, inserting at 1 makes it 3. The new
    // item must already be in the list, because setSelection clamps to the count.
    if (selection >= 0 && position <= selection) setSelection(selection + 1);
    if (position < getFirstVisibleItem()) {
        // An item added left of the view would push the visible ones to the right; scrolling by
        // one pitch keeps them in place.
        setScrollOffset(scrollOffset + geometry.itemPitch);
    } else if (position < getVisibleItemCount()) {
        redraw();
    }
    updateScrollBar();
    placeEditor();
    return item;
}

// Ends or shifts the edit first, while the item still exists, then deletes the item, renumbers the
// rest and corrects hover, selection and offset. Throws for a position outside the list.
void WXThumbnails::removeItem(int32_t position) {
    if (position < 0 || position >= getItemCount()) throw std::out_of_range("thumbnail strip position");
    KX_LOG(Log::llDebug) << "removeItem " << position;
    // An edit must never rename another item: removing the edited one ends it.
    if (position == editIndex) {
        cancelEditing();
    } else if (position < editIndex) {
        --editIndex;
    }
    // Must be read before the erase, as the result of getVisibleItemCount is limited by the number
    // of items.
    const bool wasVisible = position < getVisibleItemCount();
    delete items[position];
    items.erase(items.begin() + position);
    for (int32_t i = position; i < getItemCount(); ++i) items[i]->setIndex(i);
    // Hover may point past the end once the last item has gone, and such an index must not remain.
    if (hover.onItem() && hover.index >= getItemCount()) hover = ThumbnailHit();
    if (position == selection) {
        setSelection(-1);
    } else if (position < selection) {
        setSelection(selection - 1);
    }
    if (position < getFirstVisibleItem()) {
        // The counterpart of the shift in insertItem: at pitch 100, removing item 1 at offset 300
        // scrolls to 200, and the same items stay in view.
        setScrollOffset(scrollOffset - geometry.itemPitch);
    } else if (wasVisible) {
        redraw();
    }
    // The last items may have gone: keep the offset inside its range.
    setScrollOffset(scrollOffset);
    updateScrollBar();
    placeEditor();
}

// Resets the strip directly instead of through setSelection, so handleSelectionChanged is not
// called. The owner hears showVisibleThumbnails only if the strip was scrolled.
void WXThumbnails::clear() {
    cancelEditing();
    for (WXThumbnailsItem* item : items) delete item;
    items.clear();
    hover = ThumbnailHit();
    if (scrollOffset != 0) {
        scrollOffset = 0;
        updateScrollBar();
        redraw();
        if (eventHandler != nullptr) eventHandler->showVisibleThumbnails(this);
    }
    selection = -1;
    updateScrollBar();
    redraw();
}

// Returns the index just past the last visible item, not the number of items on screen; callers
// use it as a loop end. With pitch 100, width 250 and offset 120 it is 369 / 100 + 1 = 4, so item
// 3, starting at 300, is the last one seen. An empty area gives 0.
int32_t WXThumbnails::getVisibleItemCount() const {
    const int width = geometry.itemsArea.width;
    if (width <= 0) return 0;
    const int64_t end = (int64_t(scrollOffset) + width - 1) / geometry.itemPitch + 1;
    return static_cast<int32_t>(std::min<int64_t>(getItemCount(), end));
}

bool WXThumbnails::isItemVisible(const WXThumbnailsItem& item) const {
    return getFirstVisibleItem() <= item.getIndex() && item.getIndex() < getVisibleItemCount();
}

// Ten items at pitch 100 in an area 250 wide give 750. The result is 0 when everything fits; the
// 64-bit product avoids overflow before the clamp.
int32_t WXThumbnails::getMaxScrollOffset() const {
    const int64_t content = int64_t(getItemCount()) * geometry.itemPitch;
    return clampToInt(std::max<int64_t>(0, content - geometry.itemsArea.width));
}

// Clamps the offset and, only if it really changes, moves bar and editor, redraws and lets the
// owner supply the thumbnails now in view. The new offset is stored first because the calls below
// read it.
void WXThumbnails::setScrollOffset(int32_t pixels) {
    pixels = std::min(std::max(pixels, 0), getMaxScrollOffset());
    if (pixels == scrollOffset) return;
    scrollOffset = pixels;
    updateScrollBar();
    placeEditor();
    redraw();
    if (eventHandler != nullptr) eventHandler->showVisibleThumbnails(this);
}

// Positions past the end select the last item, negative ones mean no selection, and on an empty
// strip any position ends as -1.
void WXThumbnails::setSelection(int32_t position) {
    if (position >= getItemCount()) position = getItemCount() - 1;
    if (position < 0) position = -1;
    if (position == selection) return;
    // Stored before the calls below, so the owner already finds the new selection when it is
    // notified.
    selection = position;
    if (position >= 0) {
        ensureVisible(position);
        // The items may have moved under a still mouse.
        setPressed(ThumbnailHit());
        if (GetHandle() != nullptr) setHover(hitTest(pointerPosition()));
    }
    if (eventHandler != nullptr) eventHandler->handleSelectionChanged(this, selection);
    redraw();
}

// Scrolls no further than needed. With pitch 100, box width 90 and area width 250, item 4 ends at
// 490, so from offset 0 the strip moves to 240 and the item touches the right edge.
void WXThumbnails::ensureVisible(int32_t position) {
    if (position < 0 || position >= getItemCount()) return;
    const int64_t x = int64_t(position) * geometry.itemPitch;
    const int width = geometry.itemsArea.width;
    if (x < scrollOffset) {
        setScrollOffset(clampToInt(x));
    } else if (x + geometry.boxWidth > int64_t(scrollOffset) + width) {
        setScrollOffset(clampToInt(x + geometry.boxWidth - width));
    }
}

void WXThumbnails::refresh() { redraw(); }

// Several changes before the next paint cost one rendering. The background need not be erased, as
// the buffer is painted over it.
void WXThumbnails::redraw() {
    dirty = true;
    if (GetHandle() != nullptr) Refresh(false);
}

// A thumb as wide as the visible part, so positions run from 0 to the
// maximum offset in content pixels.
void WXThumbnails::updateScrollBar() {
    if (scrollBar == nullptr) return;
    const int page = std::max(1, geometry.itemsArea.width);
    // The thumb can travel as far as range minus page: a maximum offset of 750 and a page of 250
    // need a range of 1000.
    const int range = getMaxScrollOffset() + page;
    if (scrollBar->GetThumbPosition() != scrollOffset || scrollBar->GetRange() != range ||
        scrollBar->GetPageSize() != page || scrollBar->GetThumbSize() != page)
        scrollBar->SetScrollbar(scrollOffset, page, range, page);
    scrollBar->Refresh();
}

ThumbnailHit WXThumbnails::hitTest(const wxPoint& point) const {
    return geometry.hitTest(point, getItemCount(), scrollOffset);
}

void WXThumbnails::setHover(const ThumbnailHit& value) {
    if (value == hover) return;
    // The owner is called while hover still holds the old value; the new one comes as an argument,
    // with -1 for anything but an item.
    if (eventHandler != nullptr) eventHandler->handleHoverChanged(this, value.onItem() ? value.index : -1);
    hover = value;
    redraw();
}

void WXThumbnails::setPressed(const ThumbnailHit& value) {
    if (value == pressed) return;
    pressed = value;
    redraw();
}

void WXThumbnails::toggleCheck(int32_t position) {
    WXThumbnailsItem* item = getItem(position);
    item->setChecked(!item->isChecked());
    if (eventHandler != nullptr) eventHandler->handleCheckChanged(this, position);
}

// Room for one whole item beside the left button. Before the scroll bar exists, 16 stands for its
// height.
wxSize WXThumbnails::DoGetBestSize() const {
    const WXThumbnailsSettings& s = settings;
    const int barHeight = scrollBar != nullptr ? scrollBar->GetSize().GetHeight() : 16;
    return wxSize(geometry.leftButton.width + 2 * (s.buttonToImage + s.outerFrame + s.selectionFrame) + s.imageWidth,
                  s.labelHeight + 2 * (s.outerFrame + s.selectionFrame) + s.imageHeight + barHeight);
}

void WXThumbnails::SetFocus() {
    // The strip takes the keys itself, never a child.
    wxWindow::SetFocus();
}

void WXThumbnails::SetCanFocus(bool) {
    // The panel would give up the focus to its children (the scroll bar).
    wxPanel::SetCanFocus(true);
}

// ---------------------------------------------------------------- drawing

const wxBitmap& WXThumbnails::buttonBitmap(const wxBitmap* set, int zone, bool atEnd) const {
    // Disabled wins over hover, and hover over pushing. The pushing image can show only because
    // onLeftDown clears hover and onMotion leaves it alone during a press.
    int state = bsNormal;
    if (atEnd) {
        state = bsDisabled;
    } else if (hover.zone == zone) {
        state = bsHover;
    } else if (pressed.zone == zone) {
        state = bsPushing;
    }
    return set[state].IsOk() ? set[state] : set[bsNormal];
}

// Gives the current picture without waiting for a paint. The reference is to the strip's own
// buffer, which later renderings overwrite.
const wxBitmap& WXThumbnails::getRendering() {
    if (dirty) render();
    return backBuffer;
}

void WXThumbnails::render() {
    dirty = false;
    layoutArea();
    const wxSize client = GetHandle() != nullptr ? GetClientSize() : wxSize(0, 0);
    const int barHeight = scrollBar != nullptr ? scrollBar->GetSize().GetHeight() : 0;
    const int height = client.y - barHeight;
    // With no room above the scroll bar the buffer becomes invalid, and the paint handlers then
    // draw nothing from it.
    if (client.x <= 0 || height <= 0) {
        backBuffer = wxNullBitmap;
        return;
    }
    // The buffer is kept between renderings and made anew only when the size changes.
    if (!backBuffer.IsOk() || backBuffer.GetWidth() != client.x || backBuffer.GetHeight() != height)
        backBuffer.Create(client.x, height, 24);

    const WXThumbnailsSettings& s = settings;
    wxMemoryDC dc(backBuffer);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.GradientFillLinear(wxRect(0, 0, client.x, client.y), s.colorBackgroundGradientLeft,
                          s.colorBackgroundGradientRight, wxEAST);

    // Skin bitmaps may carry alpha or a mask: drawn over the gradient, never
    // with black corners.
    if (leftButton[bsNormal].IsOk())
        dc.DrawBitmap(buttonBitmap(leftButton, tzLeftButton, scrollOffset == 0), geometry.leftButton.GetTopLeft(),
                      true);
    if (rightButton[bsNormal].IsOk())
        dc.DrawBitmap(buttonBitmap(rightButton, tzRightButton, scrollOffset == getMaxScrollOffset()),
                      geometry.rightButton.GetTopLeft(), true);

    // The editor is a real control lying over the label row, so its background has to follow the
    // hover colour drawn around it.
    if (isEditing()) {
        const bool hovered = hover.index == editIndex && hover.zone >= tzItem;
        editor->SetBackgroundColour(hovered ? s.colorImageBackgroundHover : s.colorImageBackground);
    }

    const wxRect& area = geometry.itemsArea;
    for (int32_t i = getFirstVisibleItem(); i < getVisibleItemCount(); ++i) {
        WXThumbnailsItem* item = items[i];
        const bool hovered = hover.onItem() && hover.index == i;
        const bool selected = selection == i;
        const wxRect box = geometry.itemBox(i, scrollOffset);
        // An item scrolled partly out of the area is cut at the edge; otherwise it would paint
        // over the scroll buttons.
        const wxRect clip = area.Intersect(box);
        if (clip.IsEmpty()) continue;
        dc.SetClippingRegion(clip);

        const wxColour& frame = hovered && selected ? s.colorFrameSelectedHover
                                : hovered           ? s.colorFrameHover
                                : selected          ? s.colorFrameSelected
                                                    : s.colorFrame;
        dc.SetBrush(wxBrush(frame));
        dc.DrawRectangle(box);
        dc.SetBrush(wxBrush(hovered ? s.colorImageBackgroundHover : s.colorImageBackground));
        const wxRect well(box.x + s.selectionFrame, area.y + s.selectionFrame, s.imageWidth, s.imageHeight);
        // GetBottom() is the last pixel row inside the image well, so one more starts the label
        // row directly below it.
        const wxRect row(box.x + s.selectionFrame, well.GetBottom() + 1, s.imageWidth, s.labelHeight);
        dc.DrawRectangle(well);
        dc.DrawRectangle(row);

        wxRect textBox = row;
        if (checkboxesEnabled && checkbox[csNormalUnchecked].IsOk()) {
            const wxSize size = checkbox[csNormalUnchecked].GetSize();
            const bool overBox = hovered && hover.zone == tzItemCheckbox;
            const int state = item->isChecked() ? (overBox ? csHoverChecked : csNormalChecked)
                                                : (overBox ? csHoverUnchecked : csNormalUnchecked);
            const wxBitmap& bitmap = checkbox[state].IsOk() ? checkbox[state] : checkbox[csNormalUnchecked];
            dc.DrawBitmap(bitmap, (s.labelHeight - size.x) / 2 + box.x + s.selectionFrame,
                          (s.labelHeight - size.y) / 2 + row.y, true);
            // The label is centred in what the check-box square leaves: an image width of 120 and
            // a label height of 20 leave 100 pixels.
            textBox.x += s.labelHeight;
            textBox.width -= s.labelHeight;
        }

        dc.SetFont(s.font);
        dc.SetTextForeground(hovered ? s.colorLabelHover : s.colorLabel);
        const wxSize text = dc.GetTextExtent(item->getLabel());
        dc.DrawText(item->getLabel(), textBox.x + (textBox.width - text.x) / 2,
                    textBox.y + (textBox.height - text.y) / 2);

        const wxBitmap& thumbnail = item->getBitmap();
        if (thumbnail.IsOk()) {
            // A new clipping region is intersected with the current one, so the old one is dropped
            // first.
            dc.DestroyClippingRegion();
            // Limited to the image well, so a thumbnail larger than it cannot cover the frame or
            // the label.
            const wxRect wellClip = area.Intersect(well);
            if (!wellClip.IsEmpty()) {
                dc.SetClippingRegion(wellClip);
                dc.DrawBitmap(thumbnail, well.x + (s.imageWidth - thumbnail.GetWidth()) / 2,
                              well.y + (s.imageHeight - thumbnail.GetHeight()) / 2, true);
            }
        }
        dc.DestroyClippingRegion();
    }
    if (focused) drawFocusMark(dc, wxSize(client.x, height));
    // The bitmap must be released from this context before it can be drawn elsewhere.
    dc.SelectObject(wxNullBitmap);
}

// Draws the ring around the selected item if some of it is in view, otherwise around the whole
// strip. The rectangle changes with the frame: a selectionFrame of 8 shrinks it by 2 pixels on
// each side, one of 2 grows it by 1.
void WXThumbnails::drawFocusMark(wxDC& dc, const wxSize& client) {
    wxRect marked(client);
    const wxRect& area = geometry.itemsArea;
    if (selection >= 0 && selection < getItemCount()) {
        const wxRect box = geometry.itemBox(selection, scrollOffset);
        if (area.Intersects(box)) {
            // The ring lies two pixels inside its rectangle: grown or shrunk
            // so it runs along the middle of the frame.
            marked = wxRect(box).Inflate(2 - settings.selectionFrame / 2);
            // Keeps the ring of a partly scrolled item off the scroll buttons.
            dc.SetClippingRegion(area.Intersect(box));
        }
    }
    // The ring depends only on its size here, so it is kept until another size is needed.
    if (!focusMark.IsOk() || focusMark.GetSize() != marked.GetSize()) focusMark = makeFocusRing(marked.GetSize());
    if (focusMark.IsOk()) dc.DrawBitmap(focusMark, marked.GetTopLeft(), true);
    dc.DestroyClippingRegion();
}

void WXThumbnails::onPaint(wxPaintEvent&) {
    // The paint context must be created even if nothing is drawn; on Windows the area would
    // otherwise stay invalid and be painted again and again.
    wxPaintDC dc(this);
    if (dirty) render();
    if (backBuffer.IsOk()) dc.DrawBitmap(backBuffer, 0, 0, false);
}

void WXThumbnails::onEraseBackground(wxEraseEvent& event) {
    if (dirty) render();
    if (backBuffer.IsOk() && event.GetDC() != nullptr) event.GetDC()->DrawBitmap(backBuffer, 0, 0, false);
}

void WXThumbnails::placeScrollBar() {
    if (scrollBar == nullptr) return;
    const wxSize client = GetClientSize();
    const int height = scrollBar->GetSize().GetHeight();
    scrollBar->SetSize(0, client.y - height, client.x, height);
}

// The editor sits on the label row of its item, after the check-box square.
void WXThumbnails::placeEditor() {
    if (!isEditing() || editor == nullptr) return;
    const WXThumbnailsSettings& s = settings;
    // With the area at 20, offset 120, item 3, pitch 100, frame 4 and label height 20, the editor
    // starts at 20 - 120 + 300 + 4 + 20 = 224.
    const int x = geometry.itemsArea.x - scrollOffset + editIndex * geometry.itemPitch + s.selectionFrame +
                  s.labelHeight;
    const int y = geometry.itemsArea.y + s.selectionFrame + s.imageHeight;
    editor->SetSize(x, y + (s.labelHeight - textHeight) / 2, s.imageWidth - s.labelHeight, textHeight);
}

// ---------------------------------------------------------------- input

void WXThumbnails::onSize(wxSizeEvent& event) {
    event.Skip();
    placeScrollBar();
    layoutArea();
    // Re-clamped, and the owner always hears of it.
    const int32_t offset = scrollOffset;
    // A clamped offset is at least 0 and so never equals -1, which gets setScrollOffset past its
    // early return.
    scrollOffset = -1;
    setScrollOffset(offset);
    placeEditor();
    redraw();
}

// A press on a scroll button starts timed scrolling; a press on an item selects it, toggles its
// check box or also asks for the label editor. A press on no zone only takes the focus and ends an
// edit.
void WXThumbnails::onLeftDown(wxMouseEvent& event) {
    event.Skip();
    SetFocus();
    if (isEditing()) cancelEditing();
    const ThumbnailHit hit = hitTest(event.GetPosition());
    switch (hit.zone) {
        case tzNone:
            return;
        case tzLeftButton:
        case tzRightButton:
            // The timer only triggers steps; the start time and offset recorded here determine how
            // far the strip has moved.
            timer.Start(5);
            scrollStartTime = clock->nowMicroseconds();
            scrollStartOffset = scrollOffset;
            // Hover would hide the pushing image in buttonBitmap.
            setHover(ThumbnailHit());
            setPressed({hit.zone, 0});
            return;
        case tzItemLabel: {
            setSelection(hit.index);
            wxCommandEvent start(kStartEditingEventType, GetId());
            start.SetEventObject(this);
            start.SetInt(hit.index);
            // Posted rather than called directly, so the editor takes the focus after this click
            // has been dealt with. The index may be outdated by then, which onStartEditing checks.
            GetEventHandler()->AddPendingEvent(start);
            break;
        }
        case tzItemCheckbox:
            // With check boxes off, a hit in that zone counts as a click on the item.
            if (checkboxesEnabled) {
                toggleCheck(hit.index);
            } else {
                setSelection(hit.index);
            }
            break;
        default:
            setSelection(hit.index);
            break;
    }
    setHover(hit);
    setPressed(ThumbnailHit());
}

void WXThumbnails::onLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (pressed == ThumbnailHit()) return;
    // Runs before pressed is cleared, as it needs to know which button was held.
    if (pressed.zone == tzLeftButton || pressed.zone == tzRightButton) finishButtonClick(pressed.zone);
    setPressed(ThumbnailHit());
    setHover(hitTest(event.GetPosition()));
    timer.Stop();
}

void WXThumbnails::onMotion(wxMouseEvent& event) {
    // While a scroll button is held, hover stays empty even though items pass under the mouse.
    if (pressed.zone == tzNone) setHover(hitTest(event.GetPosition()));
}

// Unlike a release, leaving does not round to an item boundary; the strip stops where it is.
void WXThumbnails::onLeaveWindow(wxMouseEvent&) { stopButtonScrolling(); }

void WXThumbnails::finishButtonClick(int zone) {
    // A press shorter than one item's scrolling still moves to the item
    // boundary at least one pitch away.
    const int32_t pitch = std::max(geometry.itemPitch, 1);
    const int64_t start = scrollStartOffset;
    if (zone == tzRightButton) {
        // Rounds up to a boundary: with pitch 100, a start of 130 leads to 329 / 100 * 100 = 300,
        // and a start of 100 to 200. If the timer has already gone further, the offset stays.
        const int64_t target = (start + 2 * pitch - 1) / pitch * pitch;
        if (scrollOffset < target) setScrollOffset(clampToInt(target));
    } else {
        // Rounds down after going back one pitch: with pitch 100, a start of 250 leads to 100, and
        // a start of 30 to 0.
        const int64_t back = start - pitch;
        const int64_t target = back >= 0 ? back / pitch * pitch : 0;
        if (scrollOffset > target) setScrollOffset(clampToInt(target));
    }
}

void WXThumbnails::stopButtonScrolling() {
    setPressed(ThumbnailHit());
    setHover(ThumbnailHit());
    timer.Stop();
}

// The offset follows the time since the press, not the number of ticks, so
// late ticks do not slow scrolling down.
void WXThumbnails::onTimer(wxTimerEvent& event) {
    event.Skip();
    stepButtonScrolling();
}

wxPoint WXThumbnails::pointerPosition() const { return ScreenToClient(wxGetMousePosition()); }

void WXThumbnails::stepButtonScrolling() {
    if (pressed.zone != tzLeftButton && pressed.zone != tzRightButton) return;
    // At 400 pixels per second, 250 ms after a press at offset 300 the strip stands at 200 for the
    // left button and 400 for the right.
    const int64_t elapsedMilliseconds = clock->nowMicroseconds() / 1000 - scrollStartTime / 1000;
    const double seconds = double(elapsedMilliseconds) / 1000.0;
    const int direction = pressed.zone == tzLeftButton ? -1 : 1;
    const double offset = double(scrollStartOffset) + direction * seconds * double(scrollPixelsPerSecond);
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined. setScrollOffset then applies the strip's real limits.
    setScrollOffset(clampToInt(static_cast<int64_t>(std::clamp(offset, -2147483648.0, 2147483647.0))));
    // Paints at once, so that frequent timer ticks do not hold back the picture.
    Update();
}

// Keys handled here are not skipped, so they go no further; others pass on to the default
// handling.
void WXThumbnails::onKeyDown(wxKeyEvent& event) {
    const int count = getItemCount();
    switch (event.GetKeyCode()) {
        case WXK_LEFT:
            if (selection > 0) setSelection(selection - 1);
            break;
        case WXK_RIGHT:
            // With nothing selected, selection is -1 and the right arrow picks item 0.
            if (selection + 1 < count) setSelection(selection + 1);
            break;
        case kKeyHome:
            setSelection(0);
            break;
        // On an empty strip this passes -1, which means no selection.
        case kKeyEnd:
            setSelection(count - 1);
            break;
        case WXK_SPACE:
            if (checkboxesEnabled && selection >= 0 && selection < count) toggleCheck(selection);
            break;
        case WXK_F2:
            if (selection >= 0) startEditing(selection);
            break;
        case WXK_TAB:
            // Tab leaves the strip; nothing keeps a keyboard user inside.
            Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
            break;
        default:
            event.Skip();
            break;
    }
}

// Serves both gaining and losing the focus, and redraws only on a real change because the focus
// mark is part of the buffer.
void WXThumbnails::onFocus(wxFocusEvent& event) {
    event.Skip();
    const bool now = event.GetEventType() == wxEVT_SET_FOCUS;
    if (now == focused) return;
    focused = now;
    redraw();
}

void WXThumbnails::onScroll(wxScrollEvent& event) {
    // The scroll event concerns only this strip, so a parent that scrolls must not receive it.
    // Thumb positions are pixel offsets and need no conversion.
    event.StopPropagation();
    if (scrollBar != nullptr) setScrollOffset(scrollBar->GetThumbPosition());
}

// ---------------------------------------------------------------- label editing

void WXThumbnails::onStartEditing(wxCommandEvent& event) {
    if (isEditing()) cancelEditing();
    // The item may have gone since the click that asked for the editor.
    if (event.GetInt() < 0 || event.GetInt() >= getItemCount()) return;
    startEditing(event.GetInt());
}

// Throws for an invalid position, and does nothing more if Create has not made the editor. The
// scroll bar is disabled until closeEditor.
void WXThumbnails::startEditing(int32_t position) {
    WXThumbnailsItem* item = getItem(position);
    if (editor == nullptr) return;
    if (scrollBar != nullptr) scrollBar->Disable();
    // Set before the editor is filled and placed: placeEditor and onEditorText do nothing unless
    // an edit is in progress.
    editIndex = position;
    editor->SetBackgroundColour(settings.colorImageBackground);
    editor->SetForegroundColour(settings.colorLabel);
    editor->SetFont(settings.font);
    editor->SetValue(item->getLabel());
    placeEditor();
    editor->Show();
    // Focus first: the entry selects all its text when it takes the focus.
    editor->SetFocus();
    const wxString label = item->getLabel();
    // Searches from the end, so only the last extension stays unselected: for "a.b.png" the dot is
    // at 3 and "a.b" is selected, ready to be typed over.
    const int dot = label.Find('.', true);
    if (dot == wxNOT_FOUND) {
        editor->SelectAll();
    } else {
        editor->SetSelection(0, dot);
    }
}

// Only colours the text while the user types; whether the label is taken is decided in
// completeEditing.
void WXThumbnails::onEditorText(wxCommandEvent&) {
    if (!isEditing()) return;
    const bool acceptable = isLabelAcceptable();
    const bool hovered = hover.index == editIndex && hover.zone >= tzItem;
    editor->SetForegroundColour(!acceptable ? settings.colorLabelInvalidName
                                : hovered   ? settings.colorLabelHover
                                            : settings.colorLabel);
    editor->Refresh();
}

bool WXThumbnails::isLabelAcceptable() {
    // Without a handler there is nobody to object, so any text is acceptable.
    if (!isEditing() || eventHandler == nullptr) return true;
    return eventHandler->validateLabelEdit(this, editIndex, editor->GetValue());
}

// Enter commits and Escape discards; other keys must be skipped or the text control would not
// receive them.
void WXThumbnails::onEditorKeyDown(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            completeEditing();
            break;
        case WXK_ESCAPE:
            cancelEditing();
            break;
        default:
            event.Skip();
            break;
    }
}

void WXThumbnails::completeEditing() {
    if (!isEditing()) return;
    KX_LOG(Log::llDebug) << "completeEditing";
    WXThumbnailsItem* item = getItem(editIndex);
    const int32_t position = editIndex;
    // Cleared before the editor is hidden: hiding it takes its focus away, and OnEditorLostFocus
    // would otherwise cancel the edit being completed.
    editIndex = -1;
    const wxString text = editor->GetValue();
    const bool accepted = eventHandler == nullptr || eventHandler->validateLabelEdit(this, position, text);
    closeEditor();
    // A rejected text is dropped and the item keeps its old label; the editor does not stay open.
    if (!accepted) return;
    item->setLabel(text);
    if (eventHandler != nullptr) eventHandler->handleLabelEdited(this, position);
}

void WXThumbnails::cancelEditing() {
    if (!isEditing()) return;
    KX_LOG(Log::llDebug) << "cancelEditing";
    editIndex = -1;
    closeEditor();
}

void WXThumbnails::closeEditor() {
    // Read before Hide(), which can move the focus. It goes back to the strip only if the editor
    // had it, so a control the user has just clicked is not robbed of it.
    const bool hadFocus = editor != nullptr && FindFocus() == editor;
    if (editor != nullptr) editor->Hide();
    if (scrollBar != nullptr) scrollBar->Enable();
    // The keys go back to the strip.
    if (hadFocus) SetFocus();
}

// Leaving the editor discards the text; only Enter commits. The test above cancelEditing also
// covers the focus loss caused by closeEditor itself.
void WXThumbnails::OnEditorLostFocus(wxFocusEvent&) {
    if (!isEditing()) return;
    KX_LOG(Log::llDebug) << "OnEditorLostFocus";
    cancelEditing();
}

}  // namespace WXUtils
