/*
 * Builds the wizard page for a page index. Index 0 gives the list of operations, filled from the
 * controller and attached to it as the source of ticks. Any other index needs the controller to
 * hold an operation for that item already, so the list has to be left through leavePage first; the
 * operation's kind then picks the page class. A null result means no page could be made, and the
 * reason is logged.
 */
#include "diagnosticsapp/WizardPageFactory.h"

#include <wx/toplevel.h>

#include "QZMText.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/QZMWizardPageBackupRestore.h"
#include "diagnosticsapp/QZMWizardPageFormat.h"
#include "diagnosticsapp/QZMWizardPageWipe.h"
#include "diagnosticsapp/QZMWizardPageConfigurePass.h"
#include "diagnosticsapp/QZMWizardPageOperationList.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/LogEntry.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"

namespace {

// Every page is made at this size; the wizard then fits it to its page area.
const wxSize kPageSize(400, 300);

QZMWizardPage* createListPage(WizardController& controller, wxWindow* parent) {
    // Plain new fits here because wxWidgets destroys child windows along with their parent.
    auto* page = new QZMWizardPageOperationList(parent, kPageSize);
    Translation::Variables wizard;
    Translation::setVariable("OperationCategory", wizard, controller.getCategoryName());
    controller.getDevice().exportProperties(wizard);
    // A writing operation unmounts the device first; its warning says where from.
    std::string mountPoints;
    // Joined once for the whole list, for example "/a, /b", and used in each item's texts.
    for (const std::string& point : controller.getMountPointsToUnmount())
        mountPoints += (mountPoints.empty() ? "" : ", ") + point;
    page->setHeaderText(translate("SelectOperationPage.Header", wizard));
    page->setFooterText(translate("SelectOperationPage.Footer", wizard));
    for (int32_t item = 0; item < controller.getItemCount(); ++item) {
        const OperationKind kind = controller.getItemKind(item);
        const bool writes = Operation::isWriteKind(kind);
        // Made over the wizard's variables, so only what differs from item to item is set here.
        Translation::Variables variables(&wizard);
        Translation::setVariable("OperationName", variables, Operation::getKindName(kind));
        Translation::setVariable("OperationIOType", variables, writes ? "Write" : "Read");
        Translation::setVariable("OperationCategory", variables, Operation::getCategoryName(kind));
        Translation::setVariable("MountPoints", variables, mountPoints);
        // A disabled item says why.
        const std::string reason = controller.getDisabledReason(item);
        wxString label = translate("SelectOperationPage.OperationLabel", variables);
        // The reason completes the translation key: "WriteProtected" looks up
        // "SelectOperationPage.DisabledWriteProtected". A new reason in a controller therefore
        // needs a text under such a key.
        if (!reason.empty()) label = translate("SelectOperationPage.Disabled" + reason, variables);
        // The tick comes from the existing operation, so defaults and earlier choices show again
        // when the list is rebuilt.
        page->addOperation(label, controller.getOperation(item) != nullptr, controller.isItemEnabled(item),
                           writes ? translate("SelectOperationPage.OperationWarning", variables) : wxString());
    }
    // Ticking the first item that writes asks over the wizard; No is the default.
    page->setAsker([&controller, page](int32_t item, const wxString& warning) {
        // True without a question for reading items and once another writing item is ticked. The
        // lambda holds the controller by reference, so the controller must outlive the page.
        if (!controller.asksBeforeTicking(item, *page)) return true;
        const wxString title = translate("SelectOperationPage.OperationWarningTitle", Translation::Variables());
        return QZMController::get()->showMessageWindow(warning, title, 0x8A, wxGetTopLevelParent(page)) == 0x2;
    });
    // From here isTicked asks the page instead of the operation slots, until leavePage(0) detaches
    // it. The items are added first, so the controller never sees a half-filled list.
    controller.setListPage(page);
    return page;
}

QZMWizardPage* createPassPage(WizardController& controller, OperationKind kind, Operation& operation,
                              wxWindow* parent) {
    auto* pass = dynamic_cast<OperationPatternIO*>(&operation);
    // Tested before a page is created, so a failed cast leaves no stray window under the parent;
    // createWizardPage logs the null.
    if (pass == nullptr) return nullptr;
    QZMWizardPageConfigurePass* page = nullptr;
    if (Operation::isBenchmarkKind(kind))
        page = new QZMWizardPageConfigureBenchmark(parent, kPageSize);
    else
        page = new QZMWizardPageConfigureDiagnostic(parent, kPageSize);
    // The page works on the operation the controller owns, not on one of its own.
    page->setOperation(*pass, &controller.getDevice());
    return page;
}

// The repair wizard's pages: backup and restore share one page, wipe and
// format have their own.
QZMWizardPage* createRepairPage(WizardControllerRepair& repair, OperationKind kind, Operation& operation,
                                wxWindow* parent) {
    // Each page is made first and then given its operation and the device. Backup and restore also
    // receive the repair controller.
    switch (kind) {
    case okRepairBackup: {
        auto* page = new QZMWizardPageBackupRestore(parent, kPageSize, repair);
        page->setOperation(&operation, &repair.getDevice());
        return page;
    }
    case okRepairRestore: {
        // Has to come before setOperation, so that the page is handed a restore operation that
        // already names the backup's image.
        repair.prepareRestorePage();
        auto* page = new QZMWizardPageBackupRestore(parent, kPageSize, repair);
        page->setOperation(&operation, &repair.getDevice());
        return page;
    }
    case okRepairWipe: {
        auto* page = new QZMWizardPageWipe(parent, kPageSize);
        page->setOperation(&operation, &repair.getDevice());
        return page;
    }
    case okRepairFormat: {
        auto* page = new QZMWizardPageFormat(parent, kPageSize);
        page->setOperation(&operation, &repair.getDevice());
        return page;
    }
    default: return nullptr;
    }
}

}  // namespace

QZMWizardPage* createWizardPage(WizardController& controller, int32_t index, wxWindow* parent) {
    if (index == 0) return createListPage(controller, parent);
    const int32_t item = controller.getPageItem(index);
    // An index out of range gives item -1, for which getOperation returns null, so the one test
    // below covers both a bad index and an item that was not chosen.
    Operation* operation = controller.getOperation(item);
    if (operation == nullptr) {
        KX_LOG(Log::llError) << controller.getName() << ": no operation for page " << index;
        return nullptr;
    }
    const OperationKind kind = controller.getItemKind(item);
    QZMWizardPage* page = nullptr;
    // Benchmark and diagnostic passes work with any controller, while the repair pages need the
    // derived one and are reached only if the cast succeeds.
    if (Operation::isBenchmarkKind(kind) || Operation::isDiagnosticKind(kind))
        page = createPassPage(controller, kind, *operation, parent);
    else if (auto* repair = dynamic_cast<WizardControllerRepair*>(&controller); repair && Operation::isRepairKind(kind))
        page = createRepairPage(*repair, kind, *operation, parent);
    // Collects the failures of both helpers as well as a kind that matched neither branch.
    if (page == nullptr)
        KX_LOG(Log::llError) << controller.getName() << ": this build has no page for "
                             << Operation::getKindName(kind) << " (page " << index << ")";
    return page;
}
