/*
 * Measures label text and draws it into a copy of a bitmap without losing the bitmap's
 * transparency. Drawing saves the alpha or mask, paints the text on an opaque canvas, then
 * restores what was saved. Both operations replace an invalid font with the system's default GUI
 * font, so measured and drawn text agree.
 */
#include "widgets/LabelRendering.h"

#include <cstring>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace WXUtils {

namespace {

wxFont usable(const wxFont& font) {
    return font.IsOk() ? font : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

}  // namespace

wxSize measureLabel(const wxString& label, const wxFont& font) {
    // Text can only be measured through a DC with a bitmap selected; one pixel is enough because
    // nothing is drawn.
    wxBitmap scratch(1, 1, 32);
    wxMemoryDC dc(scratch);
    dc.SetFont(usable(font));
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent(label, &w, &h);
    return wxSize(w, h);
}

wxBitmap drawLabelInto(const wxBitmap& source, const wxString& label, const wxColour& colour, int x, int y,
                       const wxFont& font) {
    if (!source.IsOk()) return wxBitmap();
    // The drawing surface knows no transparency: draw on the colours alone
    // and put the source's alpha or mask back afterwards.
    wxImage image = source.ConvertToImage();
    const bool hasAlpha = image.HasAlpha();
    const bool hasMask = image.HasMask();
    const unsigned char mr = image.GetMaskRed();
    const unsigned char mg = image.GetMaskGreen();
    const unsigned char mb = image.GetMaskBlue();
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    std::vector<unsigned char> alpha;
    if (hasAlpha) alpha.assign(image.GetAlpha(), image.GetAlpha() + size_t(width) * height);
    std::vector<bool> masked;
    // Masked pixels are remembered by position, because drawing may change their colour and the
    // mask could no longer be recognised from it.
    if (hasMask) {
        masked.resize(size_t(width) * height);
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                masked[size_t(py) * width + px] =
                    image.GetRed(px, py) == mr && image.GetGreen(px, py) == mg && image.GetBlue(px, py) == mb;
    }
    wxImage colours = image.Copy();
    if (hasAlpha) colours.ClearAlpha();
    colours.SetMask(false);

    wxBitmap canvas(colours, 24);
    {
        // The inner block destroys the DC, which releases the canvas before it is converted back
        // to an image.
        wxMemoryDC dc(canvas);
        dc.SetFont(usable(font));
        dc.SetTextForeground(colour);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.DrawText(label, x, y);
    }
    wxImage result = canvas.ConvertToImage();
    if (hasAlpha) {
        result.SetAlpha();
        std::memcpy(result.GetAlpha(), alpha.data(), alpha.size());
    }
    // Masked positions get the mask colour back, so text that fell on them disappears and the
    // transparent shape stays as it was.
    if (hasMask) {
        for (int py = 0; py < height; ++py)
            for (int px = 0; px < width; ++px)
                if (masked[size_t(py) * width + px]) result.SetRGB(px, py, mr, mg, mb);
        result.SetMaskColour(mr, mg, mb);
    }
    return wxBitmap(result, hasAlpha ? 32 : -1);
}

}  // namespace WXUtils
