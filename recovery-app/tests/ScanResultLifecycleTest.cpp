// Completion and cancellation of finds, and what deleting items does to the
// files on disk: only work files the model still owns are deleted, never a
// file the user saved.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

#include "GatedDeletion.h"
#include "ScanResultTestSupport.h"
#include "imaging/ImageCache.h"

using namespace ScanResultTest;

namespace {

class Lifecycle : public ModelFixture {
protected:
    bool inCaches(const std::string& key) {
        return model.getThumbnailCache().findItem(key) && model.getPreviewCache().findItem(key);
    }
    bool inEitherCache(const std::string& key) {
        return model.getThumbnailCache().findItem(key) || model.getPreviewCache().findItem(key);
    }
};

}  // namespace

TEST_F(Lifecycle, CompletedImageTakesWorkFileAndInformation) {
    ScanResultItem* item = addContent(ftJFIFJPEG);
    const std::string key = item->getKey();
    writeWorkFile(key, "jpeg bytes");
    auto file = std::make_unique<Files::File>(key);
    ASSERT_TRUE(file->open(true));
    auto info = std::make_unique<FileInfo>();
    info->setFileType(ftExifJPEG);
    info->setWidth(640);
    info->setDeviceModel("Camera X");
    KXApp::ScanThreadEventFileRecoveryCompleted event(std::move(file), std::move(info), key);
    handler.take();

    model.dispatchEvent(event);

    EXPECT_EQ(event.getFile(), nullptr);
    EXPECT_EQ(event.getFileInfo(), nullptr);
    EXPECT_TRUE(item->hasWorkFile());
    EXPECT_EQ(item->getFileInfo().getFileType(), ftExifJPEG);
    EXPECT_EQ(item->getFileInfo().getWidth(), 640u);
    EXPECT_EQ(item->getFileInfo().getDeviceModel(), "Camera X");
    EXPECT_EQ(item->getRecoveryState(), RecoveryState::Recovered);
    EXPECT_EQ(item->getThumbnailState(), ImageState::Idle);
    EXPECT_EQ(item->getPreviewState(), ImageState::Idle);
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"changed", key}}));
    ASSERT_TRUE(inCaches(key));
    EXPECT_EQ(model.getThumbnailCache().findItem(key)->path, key);
    EXPECT_EQ(model.getThumbnailCache().findItem(key)->type, uint32_t(ftExifJPEG));
    EXPECT_TRUE(log.contains("handleRecoveryCompletedEvent " + key));
    // Destroying the emptied event leaves the work file to the item.
    EXPECT_TRUE(Files::isFile(key));
}

TEST_F(Lifecycle, CompletedNonImageCannotBeShown) {
    ScanResultItem* item = addContent(ftMP3);
    const std::string key = item->getKey();
    handler.take();
    complete(key, ftMP3);
    EXPECT_EQ(item->getThumbnailState(), ImageState::Unsupported);
    EXPECT_EQ(item->getPreviewState(), ImageState::Unsupported);
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"thumbnail", key}, {"preview", key}, {"changed", key}}));
    EXPECT_TRUE(inCaches(key));
}

TEST_F(Lifecycle, UnidentifiedEntryKeepsTheTypeOfItsName) {
    ScanResultItem* item = addEntry("IMG_0001.JPG");
    complete(item->getKey(), ftUnknown);
    EXPECT_EQ(item->getFileInfo().getFileType(), item->getFileType());
    EXPECT_EQ(FileInf::getFileTypeCategory(item->getFileInfo()), fcImage);
    EXPECT_TRUE(item->getFileInfo().isPresent(fieFileType));
    EXPECT_TRUE(item->getFileInfo().isPresent(fieCategory));
    EXPECT_EQ(item->getThumbnailState(), ImageState::Idle);
    // A content find stays Unknown and so cannot be shown.
    ScanResultItem* unknown = addContent(ftJFIFJPEG);
    complete(unknown->getKey(), ftUnknown);
    EXPECT_EQ(unknown->getFileInfo().getFileType(), ftUnknown);
    EXPECT_EQ(unknown->getThumbnailState(), ImageState::Unsupported);
}

// A find the engine ended shorter than it was offered (checked again once
// blocks read at a later try) is shown and saved at its end size.
TEST_F(Lifecycle, AFindEndedShorterThanOfferedTakesItsEndSize) {
    ScanResultItem* photo = addContent(ftJFIFJPEG, 5000);
    const std::string key = photo->getKey();
    writeWorkFile(key, "data");
    auto file = std::make_unique<Files::File>(key);
    ASSERT_TRUE(file->open(true));
    KXApp::ScanThreadEventFileRecoveryCompleted event(std::move(file), std::make_unique<FileInfo>(), key);
    event.setFindSize(3000);
    model.dispatchEvent(event);
    EXPECT_EQ(photo->getSize(), 3000u);
    EXPECT_EQ(photo->getShownFileInfo().getFileSize(), 3000u);
}

// What the information rows and the save list show: a content find its
// content did not identify (an Ogg sound) has the type it is named after and
// the size it was saved with; what the content tells is kept.
TEST_F(Lifecycle, ShownInformationFillsTypeAndSizeTheContentLeftOpen) {
    ScanResultItem* sound = addContent(ftOGG, 4735);
    complete(sound->getKey(), ftUnknown);
    const FileInfo shownSound = sound->getShownFileInfo();
    EXPECT_EQ(shownSound.getFileType(), ftOGG);
    EXPECT_EQ(shownSound.getFileSize(), 4735u);
    EXPECT_EQ(sound->getFileInfo().getFileType(), ftUnknown) << "the content's own information stays as read";

    ScanResultItem* photo = addContent(ftJFIFJPEG, 5000);
    auto info = std::make_unique<FileInfo>();
    info->setFileType(ftExifJPEG);
    info->setFileSize(4000);
    complete(photo->getKey(), std::move(info));
    const FileInfo shownPhoto = photo->getShownFileInfo();
    EXPECT_EQ(shownPhoto.getFileType(), ftExifJPEG);
    EXPECT_EQ(shownPhoto.getFileSize(), 4000u);
}

TEST_F(Lifecycle, CanceledFindFailsItsImagesAndStaysOutOfTheCaches) {
    ScanResultItem* item = addContent(ftJFIFJPEG);
    const std::string key = item->getKey();
    handler.take();
    cancel(key);
    EXPECT_EQ(item->getRecoveryState(), RecoveryState::Canceled);
    EXPECT_EQ(item->getThumbnailState(), ImageState::Failed);
    EXPECT_EQ(item->getPreviewState(), ImageState::Failed);
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"thumbnail", key}, {"preview", key}, {"changed", key}}));
    EXPECT_FALSE(inEitherCache(key));
    EXPECT_TRUE(log.contains("handleRecoveryCanceledEvent " + key));
    cancel(key);  // unchanged: no notice
    EXPECT_TRUE(handler.calls.empty());
}

// The scan controller deletes a canceled item from within the notice.
TEST_F(Lifecycle, ListenerMayDeleteTheCanceledItemItIsToldAbout) {
    handler.onChanged = [](ScanResultItem* item) {
        if (item->getRecoveryState() == RecoveryState::Canceled) item->deleteWorkFile();
    };
    ScanResultItem* kept = addContent(ftJFIFJPEG);
    ScanResultItem* dropped = addContent(ftJFIFJPEG);
    const std::string droppedKey = dropped->getKey();
    ScanResultItem* last = addContent(ftJFIFJPEG);
    handler.take();

    cancel(droppedKey);

    EXPECT_EQ(handler.take(), (std::vector<Call>{{"thumbnail", droppedKey},
                                                 {"preview", droppedKey},
                                                 {"changed", droppedKey},
                                                 {"removed", droppedKey}}));
    EXPECT_EQ(model.getItemCount(), 2u);
    EXPECT_EQ(model.getItem(0), kept);
    EXPECT_EQ(model.getItem(1), last);
    EXPECT_EQ(model.findItem(droppedKey), nullptr);
    EXPECT_FALSE(model.isOutputNameUsed("File002.jpg"));
    // A late completion for it finds no item.
    complete(droppedKey, ftJFIFJPEG);
    EXPECT_EQ(model.getItemCount(), 2u);
}

// The save run releases the work file, moves it to the destination and then
// points the item there; restarting the wizard clears the model afterwards.
TEST_F(Lifecycle, ClearDeletesOnlyTheWorkFilesTheModelOwns) {
    ScanResultItem* held = addContent(ftJFIFJPEG);
    ScanResultItem* dropped = addContent(ftJFIFJPEG);  // released, its save never ran
    ScanResultItem* saved = addContent(ftJFIFJPEG);
    ScanResultItem* savedWhileHeld = addContent(ftJFIFJPEG);
    ScanResultItem* writing = addContent(ftJFIFJPEG);  // the engine still writes it
    const std::vector<std::string> keys = {held->getKey(), dropped->getKey(), saved->getKey(),
                                           savedWhileHeld->getKey(), writing->getKey()};
    for (size_t i = 0; i < 4; ++i) complete(keys[i], ftJFIFJPEG, "work " + std::to_string(i));
    writeWorkFile(keys[4], "partial");

    dropped->releaseWorkFile();
    EXPECT_FALSE(dropped->hasWorkFile());
    EXPECT_TRUE(Files::isFile(keys[1])) << "release keeps the file";

    const std::string destination = folder / "Scan/File003.jpg";
    ASSERT_TRUE(Files::createDirectories(folder / "Scan"));
    saved->releaseWorkFile();
    ASSERT_EQ(std::rename(keys[2].c_str(), destination.c_str()), 0);
    saved->setWorkFilePath(destination);
    EXPECT_EQ(saved->getWorkFilePath(), destination);
    EXPECT_EQ(saved->getKey(), keys[2]);
    EXPECT_EQ(model.getThumbnailCache().findItem(keys[2])->path, destination);
    EXPECT_EQ(model.getPreviewCache().findItem(keys[2])->path, destination);
    EXPECT_TRUE(log.contains("Work File Name changed for " + keys[2] + ": " + keys[2] + " -> " + destination));

    // A copy made while the item still held its work file: the old one goes.
    const std::string copied = folder / "Scan/File004.jpg";
    std::ofstream(copied) << "work 3";
    savedWhileHeld->setWorkFilePath(copied);
    EXPECT_FALSE(savedWhileHeld->hasWorkFile());
    EXPECT_FALSE(Files::isFile(keys[3]));
    handler.take();

    model.clear();
    model.waitForWorkFileDeletion();

    EXPECT_EQ(model.getItemCount(), 0u);
    std::vector<Call> removed;
    for (const std::string& key : keys) removed.push_back({"removed", key});
    EXPECT_EQ(handler.take(), removed);
    EXPECT_FALSE(Files::isFile(keys[0]));
    EXPECT_FALSE(Files::isFile(keys[1]));
    EXPECT_EQ(ScratchFolder::read(destination), "work 2");
    EXPECT_EQ(ScratchFolder::read(copied), "work 3");
    EXPECT_EQ(ScratchFolder::read(keys[4]), "partial") << "the scan thread's file is not the model's";
    for (const std::string& key : keys) EXPECT_FALSE(inEitherCache(key)) << key;
}

// Discarding many finds drops every item at once and returns before any work
// file is deleted; the deleter's worker deletes each of them once afterwards,
// and the finds of a scan started meanwhile keep theirs.
TEST_F(Lifecycle, ClearOfManyFindsLeavesTheNextScansFiles) {
    // The deleter keeps the gate: the model outlives the test's body.
    auto gate = std::make_shared<GatedDeletion>();
    model.setWorkFileDeleter(
        std::make_unique<WorkFileDeleter>([gate](const std::string& path) { (*gate)(path); }));
    std::vector<std::string> discarded;
    for (int i = 0; i < 1000; ++i) {
        discarded.push_back(addContent(ftJFIFJPEG)->getKey());
        complete(discarded.back(), ftJFIFJPEG);
    }
    handler.take();

    model.clear();

    EXPECT_EQ(model.getItemCount(), 0u);
    EXPECT_EQ(handler.take().size(), discarded.size());
    for (const std::string& key : discarded) ASSERT_TRUE(Files::isFile(key)) << "deleted before the gate opened";
    const std::string next = addContent(ftJFIFJPEG)->getKey();
    complete(next, ftJFIFJPEG, "next scan");
    gate->open();
    model.waitForWorkFileDeletion();
    for (const std::string& key : discarded) EXPECT_FALSE(Files::isFile(key)) << key;
    std::vector<std::string> deleted = gate->paths;
    std::sort(deleted.begin(), deleted.end());
    std::vector<std::string> expected = discarded;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(deleted, expected) << "each discarded work file once";
    for (const std::thread::id& id : gate->threads) ASSERT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(ScratchFolder::read(next), "next scan");
    EXPECT_EQ(model.findItem(next)->getOutputName(), "File001.jpg");
}

TEST_F(Lifecycle, DeleteWorkFileNeverDeletesTheSavedFile) {
    ScanResultItem* item = addContent(ftJFIFJPEG);
    const std::string key = item->getKey();
    complete(key, ftJFIFJPEG, "photo");
    item->releaseWorkFile();
    const std::string destination = folder / "File001.jpg";
    ASSERT_EQ(std::rename(key.c_str(), destination.c_str()), 0);
    item->setWorkFilePath(destination);

    std::unique_ptr<ScanResultItem> taken = item->deleteWorkFile();

    ASSERT_EQ(taken.get(), item);
    EXPECT_EQ(model.getItemCount(), 0u);
    EXPECT_EQ(ScratchFolder::read(destination), "photo");
}

TEST_F(Lifecycle, DeleteWorkFileOfAHeldFile) {
    ScanResultItem* item = addContent(ftJFIFJPEG);
    const std::string key = item->getKey();
    complete(key, ftJFIFJPEG);
    handler.take();
    item->deleteWorkFile();
    EXPECT_FALSE(Files::isFile(key));
    EXPECT_EQ(handler.take(), (std::vector<Call>{{"removed", key}}));
    EXPECT_FALSE(inEitherCache(key));
    EXPECT_FALSE(model.isOutputNameUsed("File001.jpg"));
}

TEST_F(Lifecycle, LastScanResultIsKept) {
    EXPECT_EQ(model.getResultCode(), resOK);
    model.setResultCode(resCancelled);
    addContent(ftJFIFJPEG);
    model.clear();
    EXPECT_EQ(model.getResultCode(), resCancelled);
}
