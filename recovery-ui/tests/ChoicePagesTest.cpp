// The type and brand page and the device page with the shipped definition and
// texts, in this process under Xvfb: the choices reach the controller, Next
// waits for them, the keyboard chooses rows as the mouse does; and the device
// image job over a real image file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include <unistd.h>

#include <wx/grid.h>
#include <wx/timer.h>
#include <wx/stattext.h>

#include "ShippedControllerFixture.h"
#include "engine/Source.h"
#include "framework/Utf.h"
#include "recovery-app/BrandDefinition.h"
#include "recovery-ui/DeviceChoice.h"
#include "recovery-ui/DeviceImageJob.h"
#include "recovery-ui/DialogSave.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageDevice.h"
#include "recovery-ui/PageReview.h"
#include "recovery-ui/PageTypeBrand.h"
#include "recovery-ui/ReviewSummary.h"
#include "recovery-ui/TypeBrandChoice.h"
#include "recovery-ui/WindowMain.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"
#include "widgets/TransparentBitmap.h"
#include "uiwindows/MessageWindow.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

using namespace KXUI;

namespace {

// Works the modal windows as a user would while a modal loop runs: presses
// Cancel of the device image dialog once when told to, and answers every
// message window with Ok, keeping its caption and text (line breaks as
// spaces).
class ModalHand : public wxTimer {
public:
    explicit ModalHand(bool pressCancel) : m_pressCancel(pressCancel) { Start(20); }
    void Notify() override {
        if (m_pressCancel) {
            if (wxWindow* cancel = wxWindow::FindWindowById(10063); cancel != nullptr && cancel->IsEnabled()) {
                m_pressCancel = false;
                wxCommandEvent event(wxEVT_BUTTON, cancel->GetId());
                event.SetEventObject(cancel);
                cancel->ProcessWindowEvent(event);
            }
        }
        auto* box = dynamic_cast<MessageWindow*>(wxWindow::FindWindowById(MessageWindow::kWindowId));
        if (box == nullptr || !box->IsModal() || answered.count(box) != 0) return;
        answered.insert(box);
        captions.push_back(box->GetTitle().utf8_string());
        // The window breaks long lines at spaces: read as one line again.
        std::string text = box->getMessageText()->GetLabel().utf8_string();
        std::replace(text.begin(), text.end(), '\n', ' ');
        texts.push_back(text);
        for (const auto& [id, value] : box->getButtonMap())
            if (value == 4) {
                wxCommandEvent event(wxEVT_BUTTON, id);
                event.SetEventObject(box->FindWindow(id));
                box->FindWindow(id)->ProcessWindowEvent(event);
            }
    }
    std::vector<std::string> captions;
    std::vector<std::string> texts;

private:
    bool m_pressCancel;
    std::set<const wxWindow*> answered;
};

class ChoicePagesTest : public ShippedControllerFixture {
protected:
    bool nextEnabled() { return controller->getMainWindow()->FindWindow(10012)->IsEnabled(); }

    // A select-cell event of the grid for that row, as a click or an arrow key sends it.
    static void selectCell(wxGrid* grid, int row) {
        wxGridEvent event(grid->GetId(), wxEVT_GRID_SELECT_CELL, grid, row, 0);
        grid->ProcessWindowEvent(event);
        GuiSession::pump();
    }

    static void click(wxWindow* button) {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
        GuiSession::pump();
    }

    std::string makeImage(const std::string& name, size_t bytes) {
        std::string data(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i) data[i] = char((i * 131 + i / 512) & 0xFF);
        return environment.folder().write(name, data);
    }
};

}  // namespace

TEST_F(ChoicePagesTest, TypeBrandChoicesReachTheControllerAndNextWaitsForBoth) {
    for (int32_t category = 0; category < tcCount; ++category) controller->setCategoryEnabled(category, false);
    controller->showPage(pkTypeBrand);
    GuiSession::pump();
    auto* page = dynamic_cast<PageTypeBrand*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    wxGrid* grid = page->getBrandGrid();
    ASSERT_EQ(grid->GetNumberRows(), int(controller->getBrands().size()));
    ASSERT_GE(grid->GetNumberRows(), 2);
    EXPECT_FALSE(nextEnabled());

    // A toggle's bit follows the button.
    struct Case {
        int32_t category;
        wxWindowID id;
    };
    for (const Case& c : {Case{tcImage, 10106}, Case{tcVideo, 10105}, Case{tcAudio, 10103}, Case{tcOther, 10104}}) {
        wxWindow* button = page->FindWindow(c.id);
        ASSERT_EQ(button, page->getCategoryButton(c.category));
        // Space on the focused toggle: it flips, then the button sends its click.
        wxKeyEvent space(wxEVT_KEY_DOWN);
        space.m_keyCode = WXK_SPACE;
        space.SetEventObject(button);
        button->ProcessWindowEvent(space);
        GuiSession::pump();
        EXPECT_TRUE(page->getCategoryToggle(c.category).isDown()) << c.category;
        EXPECT_TRUE(controller->isCategoryEnabled(c.category)) << c.category;
    }
    // No brand was chosen: the neutral row is, as the page's text says a
    // brand is optional.
    const int neutral = 0;  // the first row, in sight
    EXPECT_EQ(controller->getBrands()[size_t(neutral)]->getName(), "Unlisted");
    EXPECT_EQ(TypeBrandChoice(*controller).selectedRow(), neutral);
    EXPECT_TRUE(grid->IsInSelection(neutral, 0));
    EXPECT_TRUE(nextEnabled()) << "the neutral brand is chosen";

    // The keyboard's row (from the event) chooses as a click does.
    selectCell(grid, 1);
    EXPECT_EQ(controller->getSelectedBrand(), controller->getBrands()[1]->getName());
    EXPECT_TRUE(grid->IsInSelection(1, 0));
    EXPECT_TRUE(nextEnabled());

    // All categories cleared: Next waits again, the brand stays.
    for (int32_t category = 0; category < tcCount; ++category) controller->setCategoryEnabled(category, false);
    page->refreshData();
    controller->getMainWindow()->updateNavigation();
    EXPECT_FALSE(page->getCategoryToggle(tcVideo).isDown());
    EXPECT_FALSE(nextEnabled());
    EXPECT_EQ(TypeBrandChoice(*controller).selectedRow(), 1);
    EXPECT_FALSE(TypeBrandChoice(*controller).chooseRow(grid->GetNumberRows()));
}

// The camera question asks about the kinds a camera narrows: the photos, else
// the videos; with neither ticked it says the camera does not matter.
TEST_F(ChoicePagesTest, TheCameraQuestionFollowsThePhotosAndVideos) {
    controller->showPage(pkTypeBrand);
    GuiSession::pump();
    auto* page = dynamic_cast<PageTypeBrand*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    const struct {
        bool photos, videos, music;
        const char* question;
    } cases[] = {
        {true, true, false, "Which camera took the photos?"},
        {false, true, true, "Which camera took the videos?"},
        {false, false, true, "The camera matters only for photos and videos."},
        {true, false, false, "Which camera took the photos?"},
    };
    for (const auto& c : cases) {
        controller->setCategoryEnabled(tcImage, c.photos);
        controller->setCategoryEnabled(tcVideo, c.videos);
        controller->setCategoryEnabled(tcAudio, c.music);
        page->refreshData();
        EXPECT_EQ(page->getBrandLabel()->GetLabel().utf8_string(), c.question) << c.photos << c.videos << c.music;
    }
}

TEST_F(ChoicePagesTest, DevicePageListsAnOpenedImageAndSelectsByRow) {
    const std::string first = makeImage("first.img", 64 * 1024);
    const std::string second = makeImage("second.img", 32 * 1024);
    controller->showPage(pkDevice);
    GuiSession::pump();
    auto* page = dynamic_cast<PageDevice*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    DeviceChoice choice(*controller);
    ASSERT_TRUE(choice.openImage(first));
    ASSERT_TRUE(choice.openImage(second));
    page->refreshDeviceList();
    GuiSession::pump();
    EXPECT_TRUE(nextEnabled());
    const std::vector<std::string> rows = choice.rows();
    ASSERT_EQ(page->getDeviceGrid()->GetNumberRows(), int(rows.size()));
    const int secondRow = choice.selectedRow();
    ASSERT_GE(secondRow, 0);
    EXPECT_EQ(rows[size_t(secondRow)], second);
    EXPECT_TRUE(page->getDeviceGrid()->IsInSelection(secondRow, 0));
    // An image file is no device to save as an image.
    EXPECT_FALSE(page->getSaveFileButton()->IsEnabled());

    int firstRow = -1;
    for (size_t row = 0; row < rows.size(); ++row)
        if (rows[row] == first) firstRow = int(row);
    ASSERT_GE(firstRow, 0);
    selectCell(page->getDeviceGrid(), firstRow);
    EXPECT_EQ(controller->getSelectedDevice(), first);

    // A file that cannot be opened selects nothing.
    EXPECT_FALSE(choice.openImage(environment.folder() / "missing.img"));
    EXPECT_EQ(controller->getSelectedDevice(), first);
    // A name that is no source: Next waits.
    controller->setSelectedDevice("/nowhere/at/all.img");
    GuiSession::pump();
    EXPECT_FALSE(nextEnabled());
}

// An empty image file has nothing to search and is refused when chosen; one
// deleted after it was chosen is no longer offered: Next waits and choosing
// its row again says it is gone.
TEST_F(ChoicePagesTest, EmptyOrDeletedImageFilesAreRefused) {
    DeviceChoice choice(*controller);
    const std::string empty = makeImage("empty.img", 0);
    ImageFileState state = ImageFileState::Usable;
    EXPECT_FALSE(choice.openImage(empty, &state));
    EXPECT_EQ(state, ImageFileState::Empty);
    EXPECT_NE(controller->getSelectedDevice(), empty);

    const std::string image = makeImage("card.img", 64 * 1024);
    const std::string other = makeImage("other.img", 32 * 1024);
    ASSERT_TRUE(choice.openImage(image));
    ASSERT_TRUE(choice.openImage(other));
    ASSERT_TRUE(choice.openImage(image));
    EXPECT_TRUE(choice.isNextEnabled());
    std::filesystem::remove(image);
    EXPECT_FALSE(choice.isNextEnabled());
    const std::vector<std::string> rows = choice.rows();
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] != image) continue;
        state = ImageFileState::Usable;
        EXPECT_FALSE(choice.chooseRow(int(row), &state));
        EXPECT_EQ(state, ImageFileState::Gone);
    }
    ASSERT_TRUE(choice.openImage(other));
    EXPECT_TRUE(choice.isNextEnabled());
}

// An image file deleted after it was chosen, while Next still shows as it
// was: Next looks again, says the file is gone and stays; the file is no
// longer offered.
TEST_F(ChoicePagesTest, NextTellsAnImageFileDeletedAfterItWasChosen) {
    const std::string image = makeImage("card.img", 64 * 1024);
    controller->showPage(pkDevice);
    GuiSession::pump();
    auto* page = dynamic_cast<PageDevice*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(DeviceChoice(*controller).openImage(image));
    page->refreshDeviceList();
    GuiSession::pump();
    ASSERT_TRUE(nextEnabled());

    std::filesystem::remove(image);
    ModalHand hand(false);
    controller->nextPage();
    GuiSession::pump();
    EXPECT_EQ(hand.captions, std::vector<std::string>{"The image file is gone"});
    ASSERT_EQ(hand.texts.size(), 1u);
    EXPECT_NE(hand.texts[0].find(image + " is gone"), std::string::npos) << hand.texts[0];
    EXPECT_EQ(controller->getPageKind(), pkDevice);
    EXPECT_EQ(controller->findDevice(image), nullptr);
    EXPECT_FALSE(nextEnabled());
}

TEST_F(ChoicePagesTest, ImageTargetsOnDevicesOrSystemFoldersAreRefused) {
    const std::string image = makeImage("card.img", 16 * 1024);
    DeviceChoice choice(*controller);
    controller->setSelectedDevice("/nowhere.img");
    EXPECT_EQ(choice.checkImageTarget(environment.folder() / "a.img"), ImageTarget::SourceGone);
    ASSERT_TRUE(choice.openImage(image));
    struct Case {
        std::string path;
        ImageTarget expected;
    };
    const Case cases[] = {
        {environment.folder() / "backup.img", ImageTarget::Accepted},
        {"/dev/null", ImageTarget::SystemPath},
        {"/dev/shm/backup.img", ImageTarget::SystemPath},
        {"/proc/self/backup.img", ImageTarget::SystemPath},
        {"/sys/backup.img", ImageTarget::SystemPath},
        {"/device/backup.img", ImageTarget::Accepted},
        // The image itself, and another name of it.
        {image, ImageTarget::OnSource},
        {(std::filesystem::path(environment.folder().path()) / "." / "card.img").string(), ImageTarget::OnSource},
    };
    for (const Case& c : cases) EXPECT_EQ(choice.checkImageTarget(c.path), c.expected) << c.path;
}

TEST_F(ChoicePagesTest, ADeviceImageEqualsItsSourceAndACancelledOneIsNamedPartial) {
    const std::string image = makeImage("card.img", 3 * 1024 * 1024 + 512);
    DeviceChoice choice(*controller);
    ASSERT_TRUE(choice.openImage(image));
    const KX::Source* source = choice.selectedSource();
    ASSERT_NE(source, nullptr);

    const std::string target = environment.folder() / "Backup.IMG";
    {
        DeviceImageJob job(*source, target);
        ASSERT_TRUE(job.start());
        EXPECT_EQ(job.finish(), resOK);
        EXPECT_EQ(job.getImagePath(), target);
    }
    EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(image) + " " + ShellCommand::quote(target)).exitCode, 0);

    // Cancelled during the copy: the file is renamed, never left looking whole.
    const std::string large = environment.folder() / "large.img";
    std::filesystem::resize_file(environment.folder().write("large.img", ""), 512ull << 20);
    ASSERT_TRUE(choice.openImage(large));
    const std::string cancelled = environment.folder() / "Cancelled.IMG";
    environment.folder().write("Cancelled.partial.IMG", "taken");
    DeviceImageJob job(*choice.selectedSource(), cancelled);
    ASSERT_TRUE(job.start());
    job.cancel();
    const ResultCode result = job.finish();
    if (result == resOK) GTEST_SKIP() << "the copy ended before the cancel was seen";
    EXPECT_EQ(job.getImagePath(), environment.folder() / "Cancelled.partial~2.IMG");
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_TRUE(std::filesystem::exists(job.getImagePath()));
    EXPECT_EQ(ShellCommand::run("cat " + ShellCommand::quote(environment.folder() / "Cancelled.partial.IMG")).output,
              "taken");
}


TEST_F(ChoicePagesTest, ReviewSummaryShowsTheChoicesAndKeepsTheRealSaveFolder) {
    for (int32_t category = 0; category < tcCount; ++category) controller->setCategoryEnabled(category, false);
    ReviewSummary summary(*controller);
    EXPECT_EQ(summary.categoriesText(), "");
    controller->setCategoryEnabled(tcImage, true);
    controller->setCategoryEnabled(tcAudio, true);
    EXPECT_EQ(summary.categoriesText(), "Photos, Music");

    const std::string image = makeImage("card.img", 16 * 1024);
    ASSERT_TRUE(DeviceChoice(*controller).openImage(image));
    EXPECT_EQ(summary.deviceText(), "Image file " + image);
    controller->setSelectedBrand("Nikon");
    EXPECT_EQ(summary.brandText(), "Nikon");
    controller->setSelectedBrand("Unlisted");
    EXPECT_EQ(summary.brandText(), "Another camera, a phone or not sure") << "the label, not the internal name";
    controller->setSelectedBrand("Nikon");

    const std::string folder = environment.folder() / "a rather long folder name for the finds";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(summary.chooseFolder(""), ReviewSummary::FolderChange::Empty);
    EXPECT_EQ(summary.chooseFolder(folder), ReviewSummary::FolderChange::Changed);
    EXPECT_EQ(summary.destination(), folder);
    // A folder nothing can be written to is refused with its reason and not
    // stored (here below a plain file, which even root cannot write into).
    const std::string plain = environment.folder() / "plain";
    { std::ofstream(plain) << "a file"; }
    ResultCode why = resOK;
    EXPECT_EQ(summary.chooseFolder(plain + "/finds", &why), ReviewSummary::FolderChange::NotWritable);
    EXPECT_EQ(why, resAccessDenied);
    EXPECT_EQ(summary.chooseFolder("/proc"), ReviewSummary::FolderChange::NotWritable);
    EXPECT_EQ(summary.destination(), folder);

    controller->showPage(pkReview);
    GuiSession::pump();
    auto* page = dynamic_cast<PageReview*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getCategoryValue()->GetLabel(), "Photos, Music");
    EXPECT_EQ(page->getBrandValue()->GetLabel(), "Nikon");
    // The label keeps the folder's start and end; its tip the whole folder.
    const wxString shown = page->getDestinationValue()->GetLabel();
    EXPECT_TRUE(shown == wxString::FromUTF8(folder) || shown.Mid(3, 3) == "...") << shown;
    EXPECT_TRUE(shown.EndsWith(wxString::FromUTF8(folder).Right(9))) << shown;
    EXPECT_EQ(page->getDestinationValue()->GetToolTipText(), wxString::FromUTF8(folder));
    EXPECT_FALSE(page->getCategoryBitmap(tcVideo)->IsShown());
    EXPECT_TRUE(page->getCategoryBitmap(tcAudio)->IsShown());
}

// Each value of the review page has its row's free width: the four kinds and
// the neutral brand's label show whole, a long image path is shortened in its
// middle and keeps its words, its start and its file name.
TEST_F(ChoicePagesTest, ReviewValuesUseTheirRowsWidth) {
    for (int32_t category = 0; category < tcCount; ++category) controller->setCategoryEnabled(category, true);
    const std::filesystem::path deep =
        std::filesystem::path(environment.folder().path()) / "images from the old camera" / "holiday in the mountains";
    std::filesystem::create_directories(deep);
    std::string data(16 * 1024, '\0');
    const std::string image = (deep / "card.img").string();
    { std::ofstream(image, std::ios::binary) << data; }
    ASSERT_TRUE(DeviceChoice(*controller).openImage(image));
    controller->setSelectedBrand("Unlisted");
    controller->showPage(pkReview);
    GuiSession::pump();
    auto* page = dynamic_cast<PageReview*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    for (wxStaticText* value : {page->getCategoryValue(), page->getBrandValue()}) {
        EXPECT_GE(value->GetSize().x, value->GetTextExtent(value->GetLabel()).x) << value->GetLabel();
    }
    EXPECT_EQ(page->getCategoryValue()->GetLabel(), "Photos, Videos, Music, Documents and other files");
    const wxString device = page->getDeviceValue()->GetLabel();
    EXPECT_LE(page->getDeviceValue()->GetTextExtent(device).x, page->getDeviceValue()->GetSize().x) << device;
    EXPECT_TRUE(device.StartsWith("Image file /")) << device;
    EXPECT_TRUE(device.EndsWith("mountains/card.img")) << device;
    EXPECT_EQ(page->getDeviceValue()->GetToolTipText(), "Image file " + wxString::FromUTF8(image));
    // The neutral brand shows its picture too (looked up by its name, not its label).
    EXPECT_TRUE(page->getBrandBitmap()->GetBitmap().IsOk());
}

TEST_F(ChoicePagesTest, DeviceImageDialogSavesACopyReportsItAndRefusesAGoneSource) {
    const std::string image = makeImage("card.img", 3 * 1024 * 1024 + 512);
    DeviceChoice choice(*controller);
    ASSERT_TRUE(choice.openImage(image));
    const std::string target = environment.folder() / "Backup.IMG";
    {
        ModalHand hand(false);
        DialogSave dialog(controller->getMainWindow(), "DialogSave", wxSize(400, 300));
        EXPECT_TRUE(dialog.run(target));
        ASSERT_EQ(hand.captions.size(), 1u);
        EXPECT_EQ(hand.captions[0], "Image file saved");
        EXPECT_NE(hand.texts[0].find(target), std::string::npos) << hand.texts[0];
    }
    EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(image) + " " + ShellCommand::quote(target)).exitCode, 0);

    // A source that a rescan removed while the file was being chosen: a
    // message, no file.
    controller->setSelectedDevice(environment.folder() / "gone.img");
    const std::string never = environment.folder() / "Never.IMG";
    {
        ModalHand hand(false);
        DialogSave dialog(controller->getMainWindow(), "DialogSave", wxSize(400, 300));
        EXPECT_FALSE(dialog.run(never));
        ASSERT_EQ(hand.captions.size(), 1u);
        EXPECT_EQ(hand.captions[0], "Device gone");
    }
    EXPECT_FALSE(std::filesystem::exists(never));
}

TEST_F(ChoicePagesTest, DeviceImageDialogCancelLeavesAFileNamedPartial) {
    const std::string large = environment.folder().write("large.img", "");
    std::filesystem::resize_file(large, 1ull << 30);
    DeviceChoice choice(*controller);
    ASSERT_TRUE(choice.openImage(large));
    const std::string target = environment.folder() / "Cancelled.IMG";
    ModalHand hand(true);
    DialogSave dialog(controller->getMainWindow(), "DialogSave", wxSize(400, 300));
    const bool saved = dialog.run(target);
    if (saved) GTEST_SKIP() << "the copy ended before Cancel was pressed";
    ASSERT_EQ(hand.captions.size(), 1u);
    EXPECT_EQ(hand.captions[0], "Image file incomplete");
    const std::string partial = environment.folder() / "Cancelled.partial.IMG";
    EXPECT_NE(hand.texts[0].find(partial), std::string::npos) << hand.texts[0];
    // Why, in words, never the result's name.
    EXPECT_NE(hand.texts[0].find("The operation was cancelled."), std::string::npos) << hand.texts[0];
    EXPECT_EQ(hand.texts[0].find("(res"), std::string::npos) << hand.texts[0];
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::exists(partial));
}

// A loop device over an ext2 image, mounted (read-only: a writable mount
// changes the device under the copy): the device page may not put an
// image of it onto its own volume, the review page refuses a save folder
// there with a message text of its own, and the dialog's image of the whole
// disk equals the device (cmp).
TEST_F(ChoicePagesTest, LoopDeviceImageAndTargetsOnTheDeviceBeingRecovered) {
    if (::geteuid() != 0 || !ShellCommand::haveTool("losetup"))
        GTEST_SKIP() << "loop devices need root and losetup";
    const std::string backing = makeImage("card.img", 4 * 1024 * 1024);
    ASSERT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.ext2 -q -F -L KXLOOP " + ShellCommand::quote(backing) +
                                " >/dev/null 2>&1").exitCode, 0);
    const ShellCommand::Result attached = [&] {
        const LoopNodeLock nodeLock;
        return ShellCommand::run("losetup -f --show " + ShellCommand::quote(backing) + " 2>/dev/null");
    }();
    if (attached.exitCode != 0 || attached.output.size() < 2) GTEST_SKIP() << "the kernel refused a loop device";
    const std::string node = attached.output.substr(0, attached.output.find('\n'));
    const std::string mountPoint = environment.folder() / "mnt";
    std::filesystem::create_directories(mountPoint);
    const bool mounted = ShellCommand::run("mount -r -t ext2 " + ShellCommand::quote(node) + " " +
                                           ShellCommand::quote(mountPoint) + " 2>/dev/null").exitCode == 0;
    struct Cleanup {
        std::string node, mountPoint;
        bool mounted;
        ~Cleanup() {
            if (mounted) ShellCommand::run("umount " + ShellCommand::quote(mountPoint) + " 2>/dev/null");
            ShellCommand::run("losetup -d " + ShellCommand::quote(node) + " 2>/dev/null");
        }
    } cleanup{node, mountPoint, mounted};
    if (!mounted) GTEST_SKIP() << "could not mount the loop device";

    controller->rescanDevices();
    // A disk without partitions is listed as its volume.
    const KX::Source* disk = nullptr;
    for (const KX::Source* source : controller->getDeviceList())
        if (source->getUniquePath() != nullptr && node == source->getUniquePath()) disk = source;
    std::string listed;
    for (const KX::Source* source : controller->getDeviceList())
        listed += std::string(" ") + (source->getUniquePath() != nullptr ? source->getUniquePath() : "?") + "/" +
                  std::to_string(source->getKind());
    ASSERT_NE(disk, nullptr) << node << " is not listed:" << listed;
    controller->setSelectedDevice(disk->getName());
    DeviceChoice choice(*controller);
    ASSERT_EQ(choice.selectedSource(), disk);
    EXPECT_TRUE(choice.canSaveImage());
    EXPECT_EQ(choice.checkImageTarget(mountPoint + "/Backup.IMG"), ImageTarget::OnSource);
    EXPECT_EQ(choice.checkImageTarget(node), ImageTarget::SystemPath);

    // The review page: a folder on the device is refused, the save folder stays.
    const std::string before = controller->getSaveDirectory();
    ReviewSummary summary(*controller);
    EXPECT_EQ(summary.chooseFolder(mountPoint + "/finds"), ReviewSummary::FolderChange::OnRecoveredDevice);
    EXPECT_EQ(controller->getSaveDirectory(), before);
    EXPECT_FALSE(summary.isDestinationOnSource());
    // A folder remembered from an earlier run, on the source chosen since:
    // the page may not go on with it.
    controller->setSaveDirectory(mountPoint + "/recovered");
    EXPECT_TRUE(summary.isDestinationOnSource());
    controller->setSaveDirectory(before);
    EXPECT_FALSE(summary.isDestinationOnSource());
    EXPECT_NE(Utils::toUTF8(controller->translate("PageReview.FolderOnSourceDeviceMessage")).find("overwrite"),
              std::string::npos);

    const std::string target = environment.folder() / "Loop.IMG";
    {
        ModalHand hand(false);
        DialogSave dialog(controller->getMainWindow(), "DialogSave", wxSize(400, 300));
        EXPECT_TRUE(dialog.run(target));
        ASSERT_EQ(hand.captions.size(), 1u);
        EXPECT_EQ(hand.captions[0], "Image file saved");
    }
    EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(node) + " " + ShellCommand::quote(target)).exitCode, 0);
}
