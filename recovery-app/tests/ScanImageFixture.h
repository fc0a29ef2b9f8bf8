#pragma once
// A base controller with a raw image to scan: real JPEGs made with libjpeg
// and corpus files between random filler, each find starting on a 4 KiB
// boundary. Scans run on the real engine; the tick is driven by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BaseControllerFixture.h"
#include "framework/FileSystem.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/WorkDirectories.h"
#include "recovery-app/ScanResultEventHandler.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThread.h"
#include "testsupport/Corpus.h"
#include "testsupport/JpegMaker.h"

// Counts the model's notifications.
class ModelRecorder : public KXApp::ScanResultEventHandler {
public:
    void handleItemAdded(ScanResultItem*) override { ++added; }
    void handleItemChanged(ScanResultItem*) override { ++changed; }
    void handleThumbnailChanged(ScanResultItem*) override {}
    void handlePreviewChanged(ScanResultItem*) override {}
    void handleItemRemoved(ScanResultItem*) override {}
    void handleItemRenamed(ScanResultItem*) override {}
    int events() const { return added + changed; }
    int added = 0;
    int changed = 0;
};

// Answers free-space questions: the real amount for the first `allowed`
// questions, then nothing.
class RationedFreeSpace : public Files::FreeSpaceSource {
public:
    bool getFreeBytes(const std::string&, uint64_t& bytes) override {
        if (allowed.load() <= 0) {
            bytes = 0;
            return true;
        }
        --allowed;
        bytes = uint64_t(64) << 30;
        return true;
    }
    std::atomic<int> allowed{1 << 30};
};

class ScanImageFixture : public BaseControllerFixture {
protected:
    void SetUp() override {
        BaseControllerFixture::SetUp();
        if (IsSkipped()) return;
        previousFreeSpace = Files::setFreeSpaceSource(&freeSpace);
    }
    void TearDown() override {
        // A scan left running (a failed test) is stopped by the controller's
        // destructor, which a paused thread does not hold up.
        BaseControllerFixture::TearDown();
        Files::setFreeSpaceSource(previousFreeSpace);
    }

    // `jpegCount` JPEGs (JFIF, 160 x 120, different seeds), then a few
    // corpus files, each after 4 KiB of random filler.
    std::string makeImage(int jpegCount) {
        std::mt19937 random(7);
        std::string image;
        auto filler = [&]() {
            image.resize((image.size() + 4095) / 4096 * 4096, '\0');
            for (int i = 0; i < 4096; ++i) image.push_back(char(random() & 0xFF));
        };
        for (int i = 0; i < jpegCount; ++i) {
            TestSupport::JpegOptions options;
            options.width = 160;
            options.height = 120;
            options.seed = uint32_t(i + 1);
            const std::vector<uint8_t> jpeg = TestSupport::makeJpeg(options);
            filler();
            planted.emplace_back(jpeg.begin(), jpeg.end());
            image.append(planted.back());
        }
        if (TestSupport::corpusPresent()) {
            for (const char* name : {"PNG.png", "GIF.gif", "BMP.bmp"}) {
                filler();
                image += ScratchFolder::read(TestSupport::corpusSample(name).string());
            }
        }
        filler();
        return environment.folder().write("images/card.img", image);
    }

    // A started controller set to scan the image with every category on.
    TestController& prepare(int jpegCount) { return prepareImage(makeImage(jpegCount)); }
    TestController& prepareImage(const std::string& image) {
        TestController& kx = make();
        kx.rescanDevices();
        keepWorkFoldersInTheTestFolder();
        const KX::Source* source = kx.openImageFile(image);
        EXPECT_NE(source, nullptr);
        kx.setSelectedDevice(image);
        for (int32_t category = 0; category < 4; ++category) kx.setCategoryEnabled(category, true);
        kx.setSaveDirectory(environment.folder() / "saved");
        kx.getScanResult()->setEventHandler(&recorder);
        kx.setDefaultScanMode();
        kx.applyFileTypeFilter();
        return kx;
    }

    // The first work directory takes every work file, in the test's temporary
    // folder; the others are disabled and point into the test folder too, so
    // nothing is made outside it.
    void keepWorkFoldersInTheTestFolder() {
        WorkDirectories& directories = controller->getWorkDirectories();
        std::string text;
        for (size_t i = 0; i < directories.size(); ++i) {
            if (i > 0) text += ";";
            const std::string path = i == 0 ? environment.folder() / "tmp" : environment.folder() / ("other" + std::to_string(i));
            text += directories.at(i).volume + "|" + path + "|" + (i == 0 ? "true|1" : "false|2");
        }
        directories.load(text);
    }
    bool hasWorkDirectories() { return controller->getWorkDirectories().size() > 0; }

    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

    // Ticks until the scan thread is gone; false when it takes unreasonably
    // long (a hang, not a speed limit). A tick while the thread runs hands
    // over no more than the ring holds.
    bool tickUntilScanEnds() {
        for (int round = 0; round < 60000 && controller->hasScanThread(); ++round) {
            const int before = recorder.events();
            controller->onTimer();
            if (controller->hasScanThread()) {
                EXPECT_LE(recorder.events() - before, int(KXApp::ScanThread::eventCapacity));
            }
            pause();
        }
        return !controller->hasScanThread();
    }

    // Ticks until the save thread is gone; false when it takes unreasonably
    // long (a hang, not a speed limit).
    bool tickUntilSaveEnds() {
        for (int round = 0; round < 60000 && controller->hasSaveThread(); ++round) {
            controller->onTimer();
            pause();
        }
        return !controller->hasSaveThread();
    }
    // A save run left going (a failed test) is cancelled and run to its end.
    void endSaveRun() {
        if (!controller || !controller->hasSaveThread()) return;
        controller->cancelSaving();
        controller->resumeSaving();
        tickUntilSaveEnds();
    }

    // Waits, without ticking, until the scan thread has paused itself.
    bool waitForPause() {
        for (int round = 0; round < 30000; ++round) {
            if (controller->isScanPaused()) return true;
            pause();
        }
        return false;
    }

    // The item whose work file holds exactly these bytes.
    ScanResultItem* itemWithContent(const std::string& bytes) {
        KXApp::ScanResult& model = *controller->getScanResult();
        for (size_t i = 0; i < model.getItemCount(); ++i) {
            ScanResultItem* item = model.getItem(i);
            if (item->getSize() == bytes.size() && ScratchFolder::read(item->getWorkFilePath()) == bytes) return item;
        }
        return nullptr;
    }

    std::vector<std::string> planted;
    ModelRecorder recorder;
    RationedFreeSpace freeSpace;
    Files::FreeSpaceSource* previousFreeSpace = nullptr;
};

// Work files need a fixed volume the device layer lists.
#define KX_SKIP_WITHOUT_WORK_DIRECTORIES() \
    if (!hasWorkDirectories()) GTEST_SKIP() << "no fixed-disk volume for work files on this machine"
