/*
 * Walks a fixed table and makes a button for each flag set, so the table's order decides the row,
 * not the flags' values.
 */
#include "uiwindows/MessageButtons.h"

namespace UIWindows {

std::vector<MessageButton> messageButtonsFor(int flags) {
    const struct {
        int flag;
        const char* key;
    } kinds[] = {{kMessageYes, "MessageBox.Yes"},
                 {kMessageNo, "MessageBox.No"},
                 {kMessageOk, "MessageBox.Ok"},
                 {kMessageCancel, "MessageBox.Cancel"}};
    std::vector<MessageButton> buttons;
    int id = kMessageFirstButtonId;
    for (const auto& kind : kinds) {
        if ((flags & kind.flag) == 0) continue;
        const bool focus = kind.flag == kMessageNo && (flags & kMessageFocusNo) != 0;
        // The id advances only for buttons shown: Yes with Cancel (0x12) gives 30000 and 30001.
        buttons.push_back(MessageButton{kind.flag, id++, kind.key, focus});
    }
    return buttons;
}

}  // namespace UIWindows
