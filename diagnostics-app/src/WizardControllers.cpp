/*
 * Defines the concrete wizards: benchmark and diagnostics with six pattern passes each, and repair
 * with backup, wipe, format and restore. Each one gives its kinds to the base class, creates its
 * default operations and builds others by item number. The repair wizard also vets image paths.
 * Its setters store a path in the operation only once it is accepted, so an empty file name holds
 * the wizard back in canAdvance and canFinish, and canFinish repeats the checks that can change
 * over time.
 */
#include "diagnosticsapp/WizardControllers.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "diagnosticsops/DeviceFileCheck.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationFormat.h"
#include "diagnosticsops/OperationPatterns.h"
#include "diagnosticsops/OperationWipe.h"
#include "diagnosticsops/QZMDevice.h"

namespace {

std::vector<OperationKind> kindsFrom(int32_t first, int32_t count) {
    std::vector<OperationKind> kinds;
    // Needs the kinds to have consecutive values, in the same order as the item numbers used by
    // createOperation.
    for (int32_t i = 0; i < count; ++i) kinds.push_back(static_cast<OperationKind>(first + i));
    return kinds;
}

// One of the six pattern passes in the order sequential, random, butterfly,
// each read then write.
template <class SR, class RR, class BR, class SW, class RW, class BW>
std::unique_ptr<OperationPatternIO> makePattern(int32_t item, const std::string& device) {
    switch (item) {
    case 0: return std::make_unique<SR>(device);
    case 1: return std::make_unique<RR>(device);
    case 2: return std::make_unique<BR>(device);
    case 3: return std::make_unique<SW>(device);
    case 4: return std::make_unique<RW>(device);
    case 5: return std::make_unique<BW>(device);
    default: return nullptr;
    }
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    // The error_code overload returns false on failure instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

bool exists(const std::string& path) {
    std::error_code error;
    // Looks at a link itself rather than its target, so a dangling link still counts as existing.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

}  // namespace

WizardControllerBenchmark::WizardControllerBenchmark(QZMDevice& device, OperationDefaults defaults)
    : WizardController(device, kindsFrom(okBenchmarkSequentialRead, 6), defaults) {
    // Items 0 to 2 are the read passes; the writing ones start unticked.
    createDefaults({0, 1, 2});
}

std::unique_ptr<Operation> WizardControllerBenchmark::createOperation(int32_t item) const {
    auto operation =
        makePattern<OperationBenchmarkSequentialRead, OperationBenchmarkRandomRead, OperationBenchmarkButterflyRead,
                    OperationBenchmarkSequentialWrite, OperationBenchmarkRandomWrite, OperationBenchmarkButterflyWrite>(
            item, getDevice().getIdentifier());
    // makePattern returns null for an item outside 0 to 5, and there is nothing to apply the
    // defaults to then.
    if (operation != nullptr) defaults().applyBenchmark(*operation);
    return operation;
}

WizardControllerDiagnostics::WizardControllerDiagnostics(QZMDevice& device, OperationDefaults defaults)
    : WizardController(device, kindsFrom(okDiagnosticSequentialRead, 6), defaults) {
    createDefaults({0, 1, 2});
}

std::unique_ptr<Operation> WizardControllerDiagnostics::createOperation(int32_t item) const {
    auto operation =
        makePattern<OperationDiagnosticSequentialRead, OperationDiagnosticRandomRead, OperationDiagnosticButterflyRead,
                    OperationDiagnosticSequentialWrite, OperationDiagnosticRandomWrite,
                    OperationDiagnosticButterflyWrite>(item, getDevice().getIdentifier());
    if (operation != nullptr) defaults().applyDiagnostic(*operation);
    return operation;
}

WizardControllerRepair::WizardControllerRepair(QZMDevice& device)
    : WizardController(device, kindsFrom(okRepairBackup, 4), OperationDefaults()) {
    // Only the backup is chosen at the start; wipe, format and restore have to be ticked.
    createDefaults({itemBackup});
}

std::unique_ptr<Operation> WizardControllerRepair::createOperation(int32_t item) const {
    const std::string& device = getDevice().getIdentifier();
    switch (item) {
    case itemBackup: return std::make_unique<OperationBackup>(device);
    case itemWipe: return std::make_unique<OperationWipe>(device);
    case itemFormat: return std::make_unique<OperationFormat>(device);
    case itemRestore: return std::make_unique<OperationRestore>(device);
    default: return nullptr;
    }
}

std::string WizardControllerRepair::getDisabledReason(int32_t item) const {
    // The base class's reason wins, so a write-protected whole disk reports "WriteProtected" and
    // not "FormatWholeDisk".
    const std::string reason = WizardController::getDisabledReason(item);
    if (reason.empty() && item == itemFormat && getDevice().getDeviceClass() == Devices::dcPhysical)
        return "FormatWholeDisk";
    return reason;
}

// Null while the backup item is not chosen, so callers test the result before use.
OperationBackupRestore* WizardControllerRepair::getBackup() const {
    return dynamic_cast<OperationBackupRestore*>(getOperation(itemBackup));
}

OperationBackupRestore* WizardControllerRepair::getRestore() const {
    return dynamic_cast<OperationBackupRestore*>(getOperation(itemRestore));
}

namespace {

// OnDevice or Untold (unless agreed to) where the path's place refuses it.
std::optional<WizardControllerRepair::ImageCheck> placeRefusal(const std::string& path, const QZMDevice& device,
                                                                bool untoldAgreed) {
    // A path on the device is refused whatever was agreed; agreement lifts only the refusal of a
    // place that could not be told.
    switch (placeOfPath(path, device)) {
    case PathPlace::onDevice: return WizardControllerRepair::ImageCheck::OnDevice;
    case PathPlace::untold:
        if (!untoldAgreed) return WizardControllerRepair::ImageCheck::Untold;
        return std::nullopt;
    case PathPlace::elsewhere: return std::nullopt;
    }
    // Reached only by a value outside the three cases.
    return std::nullopt;
}

}  // namespace

WizardControllerRepair::ImageCheck WizardControllerRepair::checkBackupImage(const std::string& path,
                                                                            bool untoldAgreed) const {
    if (path.empty()) return ImageCheck::Empty;
    // The place is judged before existence, so Exists is reported only for a path whose place is
    // acceptable. That is why agreeing to overwrite can't let through an image on the device.
    if (const auto refused = placeRefusal(path, getDevice(), untoldAgreed)) return *refused;
    if (exists(path)) return ImageCheck::Exists;
    return ImageCheck::Accepted;
}

WizardControllerRepair::ImageCheck WizardControllerRepair::checkRestoreImage(const std::string& path,
                                                                             bool untoldAgreed) const {
    if (path.empty()) return ImageCheck::Empty;
    if (const auto refused = placeRefusal(path, getDevice(), untoldAgreed)) return *refused;
    const OperationBackupRestore* backup = getBackup();
    // The image named by this wizard's own backup is accepted without looking for the file, since
    // the backup that writes it may not have run yet.
    if (backup != nullptr && !backup->getFileName().empty() && backup->getFileName() == path) return ImageCheck::Accepted;
    return isRegularFile(path) ? ImageCheck::Accepted : ImageCheck::Missing;
}

WizardControllerRepair::ImageCheck WizardControllerRepair::setBackupImage(const std::string& path,
                                                                          bool overwriteAgreed, bool untoldAgreed) {
    OperationBackupRestore* backup = getBackup();
    if (backup == nullptr) return ImageCheck::Missing;
    ImageCheck check = checkBackupImage(path, untoldAgreed);
    // Lifts Exists alone; Empty, OnDevice and Untold stay refusals.
    if (check == ImageCheck::Exists && overwriteAgreed) check = ImageCheck::Accepted;
    // A refused path also clears an earlier accepted one, and the empty name then blocks page 1 in
    // canAdvance. Both agreements are dropped with it, so they can't carry over to another path.
    backup->setFileName(check == ImageCheck::Accepted ? path : std::string());
    backup->setOverwriteExisting(check == ImageCheck::Accepted && overwriteAgreed);
    backup->setUntoldPlaceAgreed(check == ImageCheck::Accepted && untoldAgreed);
    return check;
}

WizardControllerRepair::ImageCheck WizardControllerRepair::setRestoreImage(const std::string& path,
                                                                           bool untoldAgreed) {
    OperationBackupRestore* restore = getRestore();
    if (restore == nullptr) return ImageCheck::Missing;
    // Same pattern as for the backup: the name and the agreement are stored together or both
    // cleared.
    const ImageCheck check = checkRestoreImage(path, untoldAgreed);
    restore->setFileName(check == ImageCheck::Accepted ? path : std::string());
    restore->setUntoldPlaceAgreed(check == ImageCheck::Accepted && untoldAgreed);
    return check;
}

void WizardControllerRepair::prepareRestorePage() {
    OperationBackupRestore* restore = getRestore();
    OperationBackupRestore* backup = getBackup();
    // Fills in the backup's image only while no restore image is set, so a choice already made
    // stays. The agreement is copied along, as checkRestoreImage would otherwise answer Untold for
    // the very path the backup was allowed to use.
    if (restore != nullptr && backup != nullptr && restore->getFileName().empty()) {
        restore->setFileName(backup->getFileName());
        restore->setUntoldPlaceAgreed(backup->isUntoldPlaceAgreed());
    }
}

// Pages 1 and 4, backup and restore, wait for an accepted image; wipe and format on pages 2 and 3
// never hold the user back. An index past page 4 can't advance.
bool WizardControllerRepair::canAdvance() const {
    switch (getPageIndex()) {
    case 0: return WizardController::canAdvance();
    case 1: return getBackup() != nullptr && !getBackup()->getFileName().empty();
    case 2:
    case 3: return true;
    case 4: return getRestore() != nullptr && !getRestore()->getFileName().empty();
    default: return false;
    }
}

// Operations that are not chosen are skipped. For the backup only the name and the place are
// tested: an existing file was settled by the overwrite agreement in setBackupImage, and
// checkBackupImage would report it again here. The restore goes through its full check, so an
// image that has vanished since is caught.
bool WizardControllerRepair::canFinish() const {
    // Checked again: the folder may have been mounted from the card since.
    if (const OperationBackupRestore* backup = getBackup())
        if (backup->getFileName().empty() ||
            placeRefusal(backup->getFileName(), getDevice(), backup->isUntoldPlaceAgreed()))
            return false;
    if (const OperationBackupRestore* restore = getRestore())
        if (checkRestoreImage(restore->getFileName(), restore->isUntoldPlaceAgreed()) != ImageCheck::Accepted)
            return false;
    return true;
}
