#pragma once
// A strip listener that writes down every notification, one text each:
// "visible", "selection P", "check P", "hover P", "validate P LABEL",
// "edited P". Label checks answer `acceptLabels`.
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/WXThumbnailsEventHandler.h"

namespace WXUtils {

class RecordingThumbnailsHandler : public WXThumbnailsEventHandler {
public:
    void showVisibleThumbnails(ThumbnailStrip*) override { calls.push_back("visible"); }
    void handleSelectionChanged(ThumbnailStrip*, int32_t position) override {
        calls.push_back("selection " + std::to_string(position));
    }
    void handleCheckChanged(ThumbnailStrip*, int32_t position) override {
        calls.push_back("check " + std::to_string(position));
    }
    void handleHoverChanged(ThumbnailStrip*, int32_t position) override {
        calls.push_back("hover " + std::to_string(position));
    }
    bool validateLabelEdit(ThumbnailStrip*, int32_t position, const wxString& label) override {
        calls.push_back("validate " + std::to_string(position) + " " + label.utf8_string());
        return acceptLabels;
    }
    void handleLabelEdited(ThumbnailStrip*, int32_t position) override {
        calls.push_back("edited " + std::to_string(position));
    }

    std::vector<std::string> calls;
    bool acceptLabels = true;
};

}  // namespace WXUtils
