/*
 * Chooses the texts that describe an operation in the list. The status text depends on the state,
 * the kind of operation and the properties exported for it, and is stored as a variable for other
 * texts to use. The header text depends on whether the card or volume recorded with the operation
 * is still the one found under its identifier. That is looked up first among the listed devices,
 * then among all attached ones, and last through the disk that held the volume.
 */
#include "diagnosticsapp/OperationStatusText.h"

#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProperties.h"
#include "devices/MediumIdentity.h"
#include "devices/PhysicalDevice.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsops/Operation.h"
#include "framework/Controller.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"

// `properties` may be null; the answer is then the general text for the state and kind, without
// the details of what failed or what a stopped format left behind.
std::string operationStatusTextId(int32_t kind, const OperationStatus& status, int32_t notRunCause,
                                  const Translation::Variables* properties) {
    const auto has = [properties](const char* name) { return properties != nullptr && !properties->get(name).empty(); };
    switch (status.state) {
    case osRunning: return "OperationList.StatusRunning";
    case osCompleted: return kind == okRepairFormat ? "OperationList.StatusDoneFormat"
                             : kind == okRepairBackup ? "OperationList.StatusDoneBackup"
                                                      : "OperationList.StatusDone";
    case osNotRun:
        // The two named causes are tested before the sign, so they get their own texts whatever
        // their values are.
        if (notRunCause == Operation::kCauseAnotherCard) return "OperationList.StatusNotRunAnotherCard";
        if (notRunCause == Operation::kCauseAnotherVolume) return "OperationList.StatusNotRunAnotherVolume";
        return notRunCause < 0 ? "OperationList.StatusNotRunCancelled" : "OperationList.StatusNotRun";
    case osFailed:
        // A failure that was not a cancellation is explained by the property it left. For a
        // restore, an image size comes before a read offset if both are set.
        if (status.result != resCancelled) {
            if (kind == okRepairFormat && has("OperationToolExitCode")) return "OperationList.StatusFailedTool";
            if (kind == okRepairRestore && has("OperationImageSize")) return "OperationList.StatusFailedImageMismatch";
            if (kind == okRepairRestore && has("OperationImageReadOffset")) return "OperationList.StatusFailedImageRead";
            return "OperationList.StatusFailed";
        }
        if (kind == okRepairWipe) return "OperationList.StatusCancelledWipe";
        if (kind == okRepairRestore) return "OperationList.StatusCancelledRestore";
        if (kind == okRepairFormat) {
            // What the volume holds is told once the writes left cached reached it.
            const std::string stopped = properties != nullptr ? properties->get("OperationStoppedVolume") : "";
            // Each word has its own text; an empty or unknown word falls through to the general
            // one for a cancelled format.
            if (stopped == "untouched") return "OperationList.StatusCancelledFormatUntouched";
            if (stopped == "writing") return "OperationList.StatusCancelledFormatWriting";
            if (stopped == "earlier") return "OperationList.StatusCancelledFormatEarlier";
            if (stopped == "new") return "OperationList.StatusCancelledFormatMade";
            if (stopped == "unknown") return "OperationList.StatusCancelledFormatUnknown";
            if (stopped == "overwritten") return "OperationList.StatusCancelledFormatOverwritten";
            if (stopped == "none") return "OperationList.StatusCancelledFormatNone";
            if (stopped == "notCompared") return "OperationList.StatusCancelledFormatNotCompared";
            return "OperationList.StatusCancelledFormat";
        }
        if (kind == okRepairBackup) return "OperationList.StatusCancelledBackup";
        return Operation::isWriteKind(kind) ? "OperationList.StatusCancelledWrite" : "OperationList.StatusCancelled";
    default: return "OperationList.StatusOther";
    }
}

// Expects the operation's properties in `variables` already: without them a failed format gives
// the general text even when its tool left an exit code.
void exportOperationStatusText(Application::Controller& controller, Operation& operation,
                               Translation::Variables& variables) {
    const OperationStatus status = operation.getStatus();
    // Set before the status text is translated, so that text can contain the result.
    Translation::setVariable("OperationStatusResultText", variables, controller.getResultText(status.result));
    const std::string id = operationStatusTextId(operation.getKind(), status, operation.getNotRunCause(), &variables);
    Translation::setVariable("OperationStatusText", variables, Utils::toUTF8(controller.translate(id, variables)));
}

// Reads the medium again when the device is attached but not listed, so this can touch the
// hardware.
std::string operationHeaderTextId(QZMController& controller, const Operation& operation) {
    const std::string& identifier = operation.getDeviceIdentifier();
    // A listed device settles the question at once. If it is not the recorded one, a volume that
    // only changed its size is told apart from a different card.
    if (QZMDeviceWrapper* device = controller.findDevice(identifier)) {
        if (operation.isRecordedDevice(*device)) return "OperationList.Header";
        return operation.isResizedVolume(*device) ? "OperationList.HeaderVolumeResized" : "OperationList.HeaderAnotherCard";
    }
    Devices::DeviceManager* manager = controller.getDeviceManager();
    if (manager == nullptr) return "OperationList.HeaderRemoved";
    // Not listed: it may still be attached, only hidden by the options.
    const bool volume = identifier.rfind("LD:", 0) == 0;
    // The two lookups return different types; the cast gives both branches the common base.
    const Devices::Device* attached = volume ? static_cast<const Devices::Device*>(manager->findLogicalDevice(identifier.c_str()))
                                             : manager->findPhysicalDevice(identifier.c_str());
    if (attached != nullptr) {
        Translation::Variables now;
        Devices::dumpDeviceProperties(*attached, now);
        const char* path = attached->getUniquePath();
        const Devices::MediumIdentity medium = Devices::readMediumIdentity(path != nullptr ? path : "");
        // The resized volume is asked for before the two tests below, either of which would answer
        // that it is another card.
        if (operation.isResizedVolume(now, medium)) return "OperationList.HeaderVolumeResized";
        // Both the properties and the medium must match; a different card in the same reader can
        // appear under the same identifier.
        if (!operation.isRecordedCard(now) || !operation.isRecordedMedium(medium)) return "OperationList.HeaderAnotherCard";
        return "OperationList.Header";
    }
    // The volume itself is gone, but the disk recorded as its first holder may still be there and
    // can tell why.
    if (volume) {
        Translation::Variables recorded;
        operation.exportDeviceRecord(recorded);
        const std::string& disk = recorded.get("PhysicalDevice0");
        if (const Devices::PhysicalDevice* holder =
                disk.empty() ? nullptr : manager->findPhysicalDevice(disk.c_str())) {
            const std::string path = holder->getUniquePath() != nullptr ? holder->getUniquePath() : "";
            // The medium is compared before anything is said about the volume, since a swapped
            // card says nothing about the old one.
            if (!operation.isRecordedMedium(Devices::readMediumIdentity(path)))
                return "OperationList.HeaderAnotherCard";
            // A volume that was the whole disk: its node is the disk's and is
            // there; with no volume on the disk, none is found on it now.
            bool holdsVolume = false;
            for (uint32_t i = 0; i < holder->getLogicalDeviceCount(); ++i) {
                const char* id = holder->getLogicalDeviceIdentifier(i);
                // A volume counts only if the manager also finds it; an identifier the disk still
                // lists is not enough.
                holdsVolume = holdsVolume || (id != nullptr && manager->findLogicalDevice(id) != nullptr);
            }
            // If the recorded volume was /dev/sdb and the disk is /dev/sdb with no volume, its
            // file system is gone. If the volume was /dev/sdb1, the partition itself is gone,
            // which is the case below.
            if (!path.empty() && recorded.get("UniquePath") == path && !holdsVolume)
                return "OperationList.HeaderNoFileSystem";
            return "OperationList.HeaderVolumeGone";
        }
    }
    // Reached for a disk that is not attached, and for a volume whose disk was not recorded or is
    // not attached either.
    return "OperationList.HeaderRemoved";
}
