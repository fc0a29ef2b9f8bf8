#pragma once
// A thumbnail strip without a window: the strip contract over a deque of items
// and a client width set by the test. The user's actions (check-box clicks,
// hovering, label edits) are played by the test through the simulate calls,
// which notify the listener as the toolkit strip does.
#include <cstdint>
#include <deque>
#include <memory>

#include "widgets/ThumbnailStrip.h"

namespace WXUtils {

struct StripGeometry {
    int32_t clientWidth = 1000;
    int32_t imageWidth = 100;
    int32_t imageSpacing = 10;
    int32_t selectionFrame = 5;
};

class MemoryThumbnailStrip : public ThumbnailStrip {
public:
    explicit MemoryThumbnailStrip(const StripGeometry& geometry = StripGeometry());

    void setEventHandler(WXThumbnailsEventHandler* handler) override { eventHandler = handler; }
    int32_t getItemCount() const override { return static_cast<int32_t>(items.size()); }
    WXThumbnailsItem* getItem(int32_t position) override;
    WXThumbnailsItem* insertItem(int32_t position, const wxString& label) override;
    void removeItem(int32_t position) override;
    int32_t getItemPitch() const override;
    int32_t getClientWidth() const override { return geometry.clientWidth; }
    int32_t getScrollOffset() const override { return scrollOffset; }
    void setScrollOffset(int32_t pixels) override;
    int32_t getFirstVisibleItem() const override { return scrollOffset / getItemPitch(); }
    int32_t getVisibleItemCount() const override;
    bool isItemVisible(const WXThumbnailsItem& item) const override;
    int32_t getSelection() const override { return selection; }
    void setSelection(int32_t position) override;
    void refresh() override { ++redrawCount; }

    // The user's actions.
    void simulateCheckClick(int32_t position);
    void simulateHover(int32_t position);
    // The label is stored and reported only when the listener accepts it;
    // returns whether it did.
    bool simulateLabelEdit(int32_t position, const wxString& label);

    int32_t getRedrawCount() const { return redrawCount; }

private:
    int32_t getBoxWidth() const;
    void ensureVisible(int32_t position);

    StripGeometry geometry;
    std::deque<std::unique_ptr<WXThumbnailsItem>> items;
    WXThumbnailsEventHandler* eventHandler = nullptr;
    int32_t scrollOffset = 0;
    int32_t selection = -1;
    int32_t redrawCount = 0;
};

}  // namespace WXUtils
