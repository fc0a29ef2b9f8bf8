/*
 * Shows one translated text in the middle of an otherwise blank page, for kinds without a page of
 * their own.
 */
#include "recovery-ui/PagePlaceholder.h"

#include <wx/sizer.h>

#include "UiText.h"
#include "widgets/TransparentText.h"

namespace KXUI {

PagePlaceholder::PagePlaceholder(wxWindow* parent, int32_t kind, const wxSize& size)
    : BasePage(parent, wxID_ANY, wxDefaultPosition, size, wxTAB_TRAVERSAL), m_kind(kind) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new WXUtils::TransparentText(this, "Static text", wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    // Equal stretch above and below keeps the text vertically centred.
    sizer->AddStretchSpacer(1);
    sizer->Add(m_text, 0, wxEXPAND | wxALL, 20);
    sizer->AddStretchSpacer(1);
    SetSizer(sizer);
}

void PagePlaceholder::applyGraphics() {
    applyStyle(this, "Main");
    applyStyle(m_text, "GenericText");
}

void PagePlaceholder::applyTranslation() {
    m_text->SetLabel(tr("PagePlaceholder.Text"));
    // Measured after SetLabel, since the new text decides the size.
    m_text->measureText(560);
    Layout();
}

}  // namespace KXUI
