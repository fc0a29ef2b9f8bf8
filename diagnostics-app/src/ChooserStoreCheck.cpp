/*
 * Finds out whether one of a set of folders lies on a card the program is busy with. The cards
 * come from the device identifiers of the queued operations, looked up in the finder, plus the
 * wizard's own device. Each folder is then tested against each card with isPathOnDevice, and the
 * first match is returned. An empty string means that no folder matched, or that there is no
 * controller yet.
 */
#include "diagnosticsapp/ChooserStoreCheck.h"

#include <algorithm>

#include "diagnosticsops/DeviceFileCheck.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/QZMDevice.h"
#include "platform/UserFolders.h"

namespace {

// With `ended` false, operations that completed, failed or were not run are passed over; with
// true, their state does not matter. A card that can no longer be found adds nothing.
std::vector<const QZMDevice*> cardsOf(const OperationManager& operations, QZMDeviceFinder& finder,
                                      const QZMDevice* wizardDevice, bool ended) {
    std::vector<const QZMDevice*> cards;
    const auto add = [&cards](const QZMDevice* device) {
        // Several operations often share one card, so duplicates are dropped here along with null.
        if (device != nullptr && std::find(cards.begin(), cards.end(), device) == cards.end()) cards.push_back(device);
    };
    for (int32_t index = 0; index < operations.getOperationCount(); ++index) {
        Operation* operation = operations.getOperation(index);
        if (operation == nullptr) continue;
        const OperationState state = operation->getStatus().state;
        if (!ended && (state == osCompleted || state == osFailed || state == osNotRun)) continue;
        const std::string& identifier = operation->getDeviceIdentifier();
        // An identifier may name a disk or a volume; the volume lookup is the fallback when no
        // disk has it.
        const QZMDevice* device = finder.findPhysicalDevice(identifier);
        add(device != nullptr ? device : finder.findLogicalDevice(identifier));
    }
    add(wizardDevice);
    return cards;
}

}  // namespace

std::vector<const QZMDevice*> cardsWorkedOn(const OperationManager& operations, QZMDeviceFinder& finder,
                                            const QZMDevice* wizardDevice) {
    return cardsOf(operations, finder, wizardDevice, false);
}

std::vector<const QZMDevice*> cardsOfRun(const OperationManager& operations, QZMDeviceFinder& finder) {
    return cardsOf(operations, finder, nullptr, true);
}

// The order of `folders` decides which one is reported when several are on cards.
std::string folderOnCards(const std::vector<std::string>& folders, const std::vector<const QZMDevice*>& cards) {
    for (const std::string& folder : folders)
        for (const QZMDevice* card : cards)
            if (isPathOnDevice(folder, *card)) return folder;
    return std::string();
}

std::string chooserStoreOnCards(const QZMDevice* wizardDevice) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return std::string();
    return folderOnCards(Platform::chooserStoreFolders(),
                         cardsWorkedOn(controller->getOperationManager(), *controller, wizardDevice));
}
