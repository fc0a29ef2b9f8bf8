#pragma once
// A scan-result model over a scratch folder, a listener that records every
// call in order, and builders for the scan thread's events (work files are
// real files in the scratch folder).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultEventHandler.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThreadEvents.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"

namespace ScanResultTest {

struct Call {
    std::string what;
    std::string key;
    bool operator==(const Call& other) const { return what == other.what && key == other.key; }
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) { return out << call.what << "(" << call.key << ")"; }

class RecordingHandler : public KXApp::ScanResultEventHandler {
public:
    std::vector<Call> calls;
    // Runs inside handleItemChanged (the scan controller deletes canceled
    // items there).
    std::function<void(ScanResultItem*)> onChanged;

    void handleItemAdded(ScanResultItem* item) override { record("added", item); }
    void handleItemChanged(ScanResultItem* item) override {
        record("changed", item);
        if (onChanged) onChanged(item);
    }
    void handleThumbnailChanged(ScanResultItem* item) override { record("thumbnail", item); }
    void handlePreviewChanged(ScanResultItem* item) override { record("preview", item); }
    void handleItemRemoved(ScanResultItem* item) override { record("removed", item); }
    void handleItemRenamed(ScanResultItem* item) override { record("renamed", item); }

    std::vector<Call> take() {
        std::vector<Call> taken;
        taken.swap(calls);
        return taken;
    }

private:
    void record(const char* what, ScanResultItem* item) { calls.push_back({what, item->getKey()}); }
};

// Thumbnails of 32 x 24, previews of 160 x 120.
class ModelFixture : public ::testing::Test {
protected:
    static constexpr int32_t kThumbWidth = 32;
    static constexpr int32_t kThumbHeight = 24;

    LogCapture log;  // outlives the model, whose producer threads log
    ScratchFolder folder;
    KXApp::ScanResult model{64, kThumbWidth, kThumbHeight, 64, 160, 120, folder / "Pixmorn"};
    RecordingHandler handler;

    ModelFixture() { model.setEventHandler(&handler); }
    ~ModelFixture() override { model.setEventHandler(nullptr); }

    // A fresh work-file path, as the scan thread names them.
    std::string nextKey() {
        char name[32];
        std::snprintf(name, sizeof name, "KX%016llX", static_cast<unsigned long long>(++m_keys));
        return folder / name;
    }

    ScanResultItem* addContent(uint32_t type, uint64_t size = 1000) {
        KXApp::ScanThreadEventFileRecoverableContent event("", size, nextKey(), type);
        model.dispatchEvent(event);
        return model.findItem(event.getWorkFilePath());
    }

    ScanResultItem* addEntry(const std::string& fileName, bool deleted = true, uint64_t size = 1000) {
        KXApp::ScanThreadEventFileRecoverableFileSystem event(fileName, size, nextKey(), "FAT32", "DCIM/100CANON/",
                                                             deleted);
        model.dispatchEvent(event);
        return model.findItem(event.getWorkFilePath());
    }

    // Writes the work file (as the engine's writer does) without completing.
    static void writeWorkFile(const std::string& key, const std::string& content) {
        Files::File file(key);
        ASSERT_TRUE(file.create(false));
        ASSERT_EQ(file.write(content.data(), uint32_t(content.size())), content.size());
    }

    // Completes the recovery of the find with that work file: the file holds
    // `content` (unless it is already written) and is identified as `type`.
    // An item with that key takes the work file.
    void complete(const std::string& key, uint32_t type, const std::string& content = "data") {
        auto info = std::make_unique<FileInfo>();
        info->setFileType(type);
        complete(key, std::move(info), content);
    }
    // The same, kept though not whole: `unreadableBlocks` of it hold zeros.
    void completeDamaged(const std::string& key, uint32_t type, uint64_t unreadableBlocks,
                         const std::string& reason = std::string()) {
        auto info = std::make_unique<FileInfo>();
        info->setFileType(type);
        complete(key, std::move(info), "data", &unreadableBlocks, reason);
    }
    // The same with the information the content gave.
    void complete(const std::string& key, std::unique_ptr<FileInfo> info, const std::string& content = "data",
                  const uint64_t* unreadableBlocks = nullptr, const std::string& reason = std::string()) {
        if (!Files::isFile(key)) writeWorkFile(key, content);
        auto file = std::make_unique<Files::File>(key);
        ASSERT_TRUE(file->open(true));
        KXApp::ScanThreadEventFileRecoveryCompleted event(std::move(file), std::move(info), key);
        if (unreadableBlocks) event.markDamaged(*unreadableBlocks, reason);
        model.dispatchEvent(event);
        EXPECT_EQ(event.getFile() == nullptr, model.findItem(key) != nullptr) << "only an item takes the work file";
    }

    void cancel(const std::string& key) {
        KXApp::ScanThreadEventFileRecoveryCanceled event(key);
        model.dispatchEvent(event);
    }

    std::vector<std::string> outputNames() {
        std::vector<std::string> names;
        for (size_t i = 0; i < model.getItemCount(); ++i) names.push_back(model.getItem(i)->getOutputName());
        return names;
    }

private:
    unsigned long long m_keys = 0;
};

}  // namespace ScanResultTest
