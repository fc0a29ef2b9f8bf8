/*
 * Dresses a push button in skin bitmaps with a label drawn on them, and shows the pushing image
 * while the left mouse button is held. readPushButtonGraphics turns a skin group into one
 * setGraphics call; setGraphics and setLabel store their input and mark it dirty. updateLook then
 * rebuilds the labelled bitmaps if needed and hands them to the attached button's state slots. The
 * mouse handlers change only the pushed flag and call updateLook again, so a press reuses the
 * bitmaps already rendered. Graphics and label may be set before or after attachTo.
 */
#include "widgets/WXPushButtonController.h"

#include <wx/window.h>

#include "framework/Group.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "widgets/LabelRendering.h"
#include "widgets/SkinReaders.h"

namespace WXUtils {

namespace {

// A value of another type than 32-bit integer yields -1, which colourOf turns into white since its
// low 24 bits are all set.
int32_t readInt(const Value& value) {
    const Variant& variant = value.getVariant();
    return variant.getType() == vtInt32 ? variant.getInt() : -1;
}

// Red sits in the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is
// dropped and the colour is opaque.
wxColour colourOf(int32_t value) {
    const uint32_t bgr = static_cast<uint32_t>(value);
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF, 255);
}

}  // namespace

// The bound handlers hold this pointer, so they must be unbound before the controller goes. The
// attached button is used for that and must still exist here.
WXPushButtonController::~WXPushButtonController() {
    attachTo(nullptr);
}

// Moves the controller to another button, or detaches it on null. The old button's window is used
// for unbinding, so call this while that button is still alive.
void WXPushButtonController::attachTo(StateBitmapSlots* newButton) {
    if (button != nullptr) {
        wxWindow& window = button->slotsWindow();
        window.Unbind(wxEVT_LEFT_DOWN, &WXPushButtonController::OnLeftDown, this);
        window.Unbind(wxEVT_LEFT_UP, &WXPushButtonController::OnLeftUp, this);
        window.Unbind(wxEVT_LEAVE_WINDOW, &WXPushButtonController::OnLeaveWindow, this);
        button = nullptr;
    }
    // A press begun on the old button must not show on the new one, which would never get the
    // matching release.
    pushed = false;
    button = newButton;
    if (button == nullptr) return;
    wxWindow& window = button->slotsWindow();
    window.Bind(wxEVT_LEFT_DOWN, &WXPushButtonController::OnLeftDown, this);
    window.Bind(wxEVT_LEFT_UP, &WXPushButtonController::OnLeftUp, this);
    window.Bind(wxEVT_LEAVE_WINDOW, &WXPushButtonController::OnLeaveWindow, this);
    // The button's font may differ from the one a label was drawn with.
    dirty = true;
    updateLook();
}

void WXPushButtonController::setGraphics(const wxBitmap& normal, const wxBitmap& hover, const wxBitmap& pushing,
                                         const wxBitmap& disabled, const wxColour& normalText,
                                         const wxColour& hoverText, const wxColour& pushingText,
                                         const wxColour& disabledText, int centerX, int centerY) {
    sources[kNormal] = normal;
    sources[kHover] = hover;
    sources[kPushing] = pushing;
    sources[kDisabled] = disabled;
    textColours[kNormal] = normalText;
    textColours[kHover] = hoverText;
    textColours[kPushing] = pushingText;
    textColours[kDisabled] = disabledText;
    textCenterX = centerX;
    textCenterY = centerY;
    dirty = true;
    if (button != nullptr) updateLook();
}

void WXPushButtonController::setLabel(const wxString& text) {
    label = text;
    dirty = true;
    if (button != nullptr) updateLook();
}

void WXPushButtonController::renderLabel(wxBitmap& bitmap, const wxString& text, const wxColour& colour, int x, int y,
                                         const wxFont& font) {
    bitmap = drawLabelInto(bitmap, text, colour, x, y, font);
}

void WXPushButtonController::updateLook() {
    if (button == nullptr) return;
    if (dirty) {
        // Start again from the unlabelled sources; drawing on the earlier result would lay the new
        // label over the old one.
        for (int state = 0; state < kStates; ++state) rendered[state] = sources[state];
        if (!label.empty()) {
            const wxFont font = button->slotsWindow().GetFont();
            const wxSize size = measureLabel(label, font);
            // The centre is given in bitmap pixels: a centre of 50 and a text 31 wide start the
            // label at 50 - 15 = 35.
            const int x = textCenterX - size.x / 2;
            const int y = textCenterY - size.y / 2;
            for (int state : {kNormal, kPushing, kHover, kDisabled}) {
                if (rendered[state].IsOk()) renderLabel(rendered[state], label, textColours[state], x, y, font);
            }
        }
        dirty = false;
    }
    // While pushed, the pushing image goes into each slot but Disabled, so the look does not
    // depend on which state the button itself picks. Otherwise the Pressed slot shows the normal
    // image.
    const wxBitmap& normal = pushed ? rendered[kPushing] : rendered[kNormal];
    const wxBitmap& hover = pushed ? rendered[kPushing] : rendered[kHover];
    const struct {
        ButtonState slot;
        const wxBitmap& bitmap;
    } publish[] = {{ButtonState::Normal, normal},
                   {ButtonState::Pressed, normal},
                   {ButtonState::Focused, normal},
                   {ButtonState::Current, hover},
                   {ButtonState::Disabled, rendered[kDisabled]}};
    // A state without a valid bitmap is passed over, and its slot keeps what it held.
    for (const auto& p : publish)
        if (p.bitmap.IsOk()) button->setStateBitmap(p.slot, p.bitmap);
}

void WXPushButtonController::OnLeftDown(wxMouseEvent& event) {
    // Skipping lets the button's own mouse handling run as well.
    event.Skip();
    if (pushed || button == nullptr) return;
    // IsEnabled() is false also when a parent up to the top-level window is disabled.
    if (!button->slotsWindow().IsEnabled()) return;
    pushed = true;
    updateLook();
}

void WXPushButtonController::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!pushed) return;
    pushed = false;
    updateLook();
}

// Leaving ends the pushed look, as the release may then happen outside this window. Coming back
// with the button still held does not restore it.
void WXPushButtonController::OnLeaveWindow(wxMouseEvent& event) {
    event.Skip();
    if (!pushed) return;
    pushed = false;
    updateLook();
}

// A state image that the group lacks is replaced by "Default"; without that either, the bitmap
// stays invalid and updateLook passes it over.
void readPushButtonGraphics(const Group& group, WXPushButtonController& controller) {
    const auto image = [&](const char* name, const wxBitmap& fallback) {
        return group.hasValue(name) ? loadBitmap(group.getValue(name)) : fallback;
    };
    const wxBitmap fallback = image("Default", wxBitmap());
    const wxBitmap normal = image("Normal", fallback);
    const wxBitmap hover = image("Hover", fallback);
    const wxBitmap pushing = image("Pushing", fallback);
    const wxBitmap disabled = image("Disabled", fallback);
    const auto colour = [&](const char* name, const wxColour& fallbackColour) {
        return group.hasValue(name) ? colourOf(readInt(group.getValue(name))) : fallbackColour;
    };
    const wxColour normalText = colour("NormalTextColor", *wxBLACK);
    const wxColour hoverText = colour("HoverTextColor", wxColour(221, 221, 221));
    const wxColour pushingText = colour("PushingTextColor", *wxBLACK);
    const wxColour disabledText = colour("DisabledTextColor", *wxBLACK);
    // Without an explicit centre the label is centred on the normal bitmap, or on 0 if there is
    // none.
    const int centerX = group.hasValue("TextCenterX") ? readInt(group.getValue("TextCenterX"))
                                                      : (normal.IsOk() ? normal.GetWidth() / 2 : 0);
    const int centerY = group.hasValue("TextCenterY") ? readInt(group.getValue("TextCenterY"))
                                                      : (normal.IsOk() ? normal.GetHeight() / 2 : 0);
    controller.setGraphics(normal, hover, pushing, disabled, normalText, hoverText, pushingText, disabledText, centerX,
                           centerY);
}

}  // namespace WXUtils
