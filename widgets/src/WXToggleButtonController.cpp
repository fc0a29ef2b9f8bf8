/*
 * Gives a plain bitmap button the looks and behaviour of a two-state toggle. Skin values become a
 * source bitmap, text colour and font per state; updateLook draws the label into copies of the
 * sources and installs them in the button's slots. The mouse and key handlers, bound by attachTo,
 * change the pressing and down flags and then call updateLook, so the slots follow these two
 * flags.
 */
#include "widgets/WXToggleButtonController.h"

#include <string>

#include <wx/window.h>

#include "framework/Group.h"
#include "framework/Log.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "widgets/LabelRendering.h"
#include "widgets/SkinReaders.h"

namespace WXUtils {

namespace {

// Indexed by state number, so the order has to match the state constants. The names are also the
// skin keys that readToggleButtonGraphics looks up.
const char* const kStateNames[tsCount] = {"UpNormal",   "UpHover",     "UpPushing", "DownNormal",
                                          "DownHover", "DownPushing", "Disabled"};

bool isClickKey(int code) {
    return code == WXK_SPACE || code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code == WXK_NUMPAD_SPACE;
}

}  // namespace

const char* toggleStateName(int state) {
    return state >= 0 && state < tsCount ? kStateNames[state] : "Unknown";
}

WXToggleButtonController::WXToggleButtonController() {
    for (wxColour& colour : textColours) colour = *wxBLACK;
}

WXToggleButtonController::~WXToggleButtonController() {
    // Unbinding touches the attached button, so the button has to outlive the controller or be
    // detached first.
    attachTo(nullptr);
}

void WXToggleButtonController::attachTo(StateBitmapSlots* newButton) {
    if (button != nullptr) {
        wxWindow& window = button->slotsWindow();
        window.Unbind(wxEVT_LEFT_DOWN, &WXToggleButtonController::OnLeftDown, this);
        window.Unbind(wxEVT_LEFT_UP, &WXToggleButtonController::OnLeftUp, this);
        window.Unbind(wxEVT_LEAVE_WINDOW, &WXToggleButtonController::OnLeaveWindow, this);
        window.Unbind(wxEVT_KEY_DOWN, &WXToggleButtonController::OnKeyDown, this);
        button = nullptr;
    }
    // The release of a press begun on the old button can no longer reach this controller, so the
    // press ends here. The down state carries over to the new button.
    pressing = false;
    button = newButton;
    if (button == nullptr) return;
    wxWindow& window = button->slotsWindow();
    window.Bind(wxEVT_LEFT_DOWN, &WXToggleButtonController::OnLeftDown, this);
    window.Bind(wxEVT_LEFT_UP, &WXToggleButtonController::OnLeftUp, this);
    window.Bind(wxEVT_LEAVE_WINDOW, &WXToggleButtonController::OnLeaveWindow, this);
    window.Bind(wxEVT_KEY_DOWN, &WXToggleButtonController::OnKeyDown, this);
    updateLook();
}

void WXToggleButtonController::setLabel(const wxString& text) {
    label = text;
    // Without a button the label just waits: attachTo calls updateLook later.
    if (button != nullptr) updateLook();
}

void WXToggleButtonController::setDown(bool value) {
    if (value == down) return;
    down = value;
    if (button != nullptr) updateLook();
}

// Starts from the sources on each call, so a changed label replaces the old text instead of being
// drawn over it.
void WXToggleButtonController::updateLook() {
    const wxFont buttonFont = button != nullptr ? button->slotsWindow().GetFont() : wxFont();
    for (int state = 0; state < tsCount; ++state) {
        shown[state] = sources[state];
        if (label.empty() || !shown[state].IsOk()) continue;
        // A state without a font of its own draws in the button's font.
        const wxFont& font = fonts[state].IsOk() ? fonts[state] : buttonFont;
        const wxSize text = measureLabel(label, font);
        const wxSize size = shown[state].GetSize();
        // Centres the text: a 40-pixel image with a 30-pixel text starts at 20 - 15 = 5. Text
        // wider than the image gets a negative start.
        shown[state] = drawLabelInto(shown[state], label, textColours[state], size.x / 2 - text.x / 2,
                                     size.y / 2 - text.y / 2, font);
    }
    if (button == nullptr) return;

    const auto install = [&](const wxBitmap& image, std::initializer_list<ButtonState> slots) {
        // A missing image leaves its slots holding what they held before.
        if (!image.IsOk()) return;
        for (ButtonState slot : slots) button->setStateBitmap(slot, image);
    };
    if (pressing) {
        install(shown[down ? tsDownPushing : tsUpPushing],
                {ButtonState::Normal, ButtonState::Pressed, ButtonState::Focused, ButtonState::Current});
    } else {
        install(shown[down ? tsDownNormal : tsUpNormal],
                {ButtonState::Normal, ButtonState::Pressed, ButtonState::Focused});
        install(shown[down ? tsDownHover : tsUpHover], {ButtonState::Current});
    }
    install(shown[tsDisabled], {ButtonState::Disabled});
}

void WXToggleButtonController::OnLeftDown(wxMouseEvent& event) {
    KX_LOG(Log::llDebug) << "OnLeftDown";
    // Without Skip the event would end here and the button's own handling would not see it.
    event.Skip();
    if (pressing || button == nullptr || !button->slotsWindow().IsEnabled()) return;
    pressing = true;
    updateLook();
}

void WXToggleButtonController::OnLeftUp(wxMouseEvent& event) {
    KX_LOG(Log::llDebug) << "OnLeftUp";
    event.Skip();
    // A release counts only if the press is still pending; OnLeaveWindow cancels it when the
    // pointer leaves.
    if (!pressing) return;
    pressing = false;
    down = !down;
    updateLook();
}

void WXToggleButtonController::OnLeaveWindow(wxMouseEvent& event) {
    KX_LOG(Log::llDebug) << "OnLeaveWindow";
    event.Skip();
    if (!pressing) return;
    pressing = false;
    updateLook();
}

// The button sends its click for these keys after this handler: flip first,
// so the owner's click handler reads the new state as after a mouse click.
void WXToggleButtonController::OnKeyDown(wxKeyEvent& event) {
    event.Skip();
    if (button == nullptr || !isClickKey(event.GetKeyCode()) || !button->slotsWindow().IsEnabled()) return;
    // Dropping a mouse press in progress keeps its later release from flipping the state a second
    // time.
    pressing = false;
    down = !down;
    updateLook();
}

void readToggleButtonGraphics(WXToggleButtonController& controller, const Group& group) {
    for (int state = 0; state < tsCount; ++state) {
        const std::string name = toggleStateName(state);
        if (group.hasValue(name)) controller.setSource(state, loadBitmap(group.getValue(name)));
        const std::string colourName = name + "TextColor";
        if (group.hasValue(colourName)) {
            const Variant& v = group.getValue(colourName).getVariant();
            // Red is the low byte, so 0x00FF0000 is blue. A value of another type gives white.
            const uint32_t bgr = v.getType() == vtInt32 ? static_cast<uint32_t>(v.getInt()) : 0xFFFFFFFFu;
            controller.setTextColour(state, wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
        }
        // The most specific group wins: the state's own, then UpFont or DownFont, then Font.
        // Disabled has no middle step. The range checks depend on the order of the state
        // constants.
        std::string fontGroup;
        if (group.hasGroup(name + "Font")) {
            fontGroup = name + "Font";
        } else if (state <= tsUpPushing && group.hasGroup("UpFont")) {
            fontGroup = "UpFont";
        } else if (state >= tsDownNormal && state <= tsDownPushing && group.hasGroup("DownFont")) {
            fontGroup = "DownFont";
        } else if (group.hasGroup("Font")) {
            fontGroup = "Font";
        }
        // A font is set even when no group matches, so reading another skin drops the earlier
        // font, whereas absent images and colours keep their earlier values.
        controller.setFont(state, fontGroup.empty() ? wxFont() : loadFont(group.getGroup(fontGroup)));
    }
    if (controller.getButton() != nullptr) controller.updateLook();
}

}  // namespace WXUtils
