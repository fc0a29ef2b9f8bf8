#pragma once
// Bitmaps, art and input for the skinned-control tests.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/image.h>
#include <wx/window.h>

#include <functional>
#include <map>
#include <string>

#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

namespace WidgetFixtures {

// A bitmap of one colour whose `corner` x `corner` corners are transparent:
// through alpha 0, or through a mask (magenta pixels) when `masked`.
inline wxBitmap cornered(int width, int height, const wxColour& colour, int corner, bool masked = false) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    if (!masked) image.SetAlpha();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inCorner = (x < corner || x >= width - corner) && (y < corner || y >= height - corner);
            if (masked) {
                if (inCorner) image.SetRGB(x, y, 255, 0, 255);
            } else {
                image.SetAlpha(x, y, inCorner ? 0 : 255);
            }
        }
    }
    if (masked) image.SetMaskColour(255, 0, 255);
    return wxBitmap(image, masked ? -1 : 32);
}

// One of the shared SVG pieces of apps/art rendered as the build renders it.
inline wxBitmap art(const std::string& name) {
    static std::map<std::string, wxBitmap> rendered;
    if (const auto found = rendered.find(name); found != rendered.end()) return found->second;
    static ScratchFolder folder;
    const std::string png = folder / (name + ".png");
    const std::string command = "rsvg-convert '" + std::string(KX_SOURCE_DIR) + "/apps/art/" + name + ".svg' -o '" +
                                png + "'";
    if (TestSupport::runCommand(command).status != 0) return wxBitmap();
    wxImage image;
    if (!image.LoadFile(png, wxBITMAP_TYPE_PNG)) return wxBitmap();
    return rendered[name] = wxBitmap(image, 32);
}

// A mouse event at `position` (window coordinates) sent to the window as the
// toolkit would.
inline bool mouse(wxWindow* window, wxEventType type, const wxPoint& position, bool leftDown = false) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.SetPosition(position);
    event.m_leftDown = leftDown;
    return window->GetEventHandler()->ProcessEvent(event);
}

inline bool key(wxWindow* window, int code) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.SetEventObject(window);
    event.m_keyCode = code;
    return window->GetEventHandler()->ProcessEvent(event);
}

// Counts the button clicks that reach `window` (and runs `onClick` in each).
class ClickCounter {
public:
    explicit ClickCounter(wxWindow* window, std::function<void()> onClick = {}) : m_onClick(std::move(onClick)) {
        window->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            ++count;
            lastId = event.GetId();
            if (m_onClick) m_onClick();
        });
    }
    int count = 0;
    int lastId = 0;

private:
    std::function<void()> m_onClick;
};

// Alpha of one pixel (255 when the bitmap has none).
inline int alphaAt(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    if (image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() && image.GetGreen(x, y) == image.GetMaskGreen() &&
        image.GetBlue(x, y) == image.GetMaskBlue())
        return 0;
    return image.HasAlpha() ? image.GetAlpha(x, y) : 255;
}

}  // namespace WidgetFixtures
