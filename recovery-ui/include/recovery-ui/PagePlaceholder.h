#pragma once
// Stands for a wizard step whose page is not built yet: it says so and lets
// the user move on in either direction.
#include <cstdint>

#include "recovery-ui/BasePage.h"

namespace WXUtils {
class TransparentText;
}

namespace KXUI {

class PagePlaceholder : public BasePage {
public:
    PagePlaceholder(wxWindow* parent, int32_t kind, const wxSize& size);

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override {}
    void refreshData() override {}

private:
    int32_t m_kind;
    WXUtils::TransparentText* m_text = nullptr;
};

}  // namespace KXUI
