#pragma once
// What the save controller needs of the Save page. UI thread only; paths are
// UTF-8.
#include <string>

#include "framework/ResultCode.h"

class wxBitmap;
class ScanResultItem;

namespace KXApp {

class SaveUI {
public:
    virtual ~SaveUI() = default;
    // The thumbnail area; an empty bitmap clears it.
    virtual void setPreview(const wxBitmap& bitmap) = 0;
    // The file being saved; empty clears it.
    virtual void setCurrentFile(const std::string& destination) = 0;
    virtual void showCompleted() = 0;
    virtual void showFailed(ResultCode result) = 0;
    virtual void addSavedRow(ScanResultItem* item, const std::string& destination) = 0;
    virtual void addFailedRow(ScanResultItem* item, const std::string& destination, ResultCode result) = 0;
    // True: try again (the user may have picked another save folder meanwhile).
    virtual bool askOutOfSpace() = 0;
    virtual bool askWriteError() = 0;
    // True: stop saving.
    virtual bool confirmCancel() = 0;
};

}  // namespace KXApp
