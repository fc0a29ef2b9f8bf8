#pragma once
// The workflow of one wizard run, without windows: the ordered items of the
// wizard's category (item i has settings page i + 1, page 0 lists the items),
// the operations of the ticked items while they are configured, and the page
// sequence. While the list page exists its check boxes say what is ticked;
// otherwise the held operations do. Leaving page 0 creates the operations of
// newly ticked items and deletes those of unticked ones; items that stay ticked
// keep their operations and settings.
//
// finish() hands the held operations to the manager in item order (their ids
// are renewed in that order, as the manager runs by id); cancel() deletes them.
// UI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagnosticsapp/OperationDefaults.h"
#include "diagnosticsops/OperationStatus.h"

class Operation;
class OperationManager;
class QZMDevice;
namespace Translation {
class Variables;
}

// The ticks of the list page.
class WizardTicks {
public:
    virtual ~WizardTicks() = default;
    virtual bool isChecked(int32_t item) const = 0;
};

class WizardController {
public:
    virtual ~WizardController();
    WizardController(const WizardController&) = delete;
    WizardController& operator=(const WizardController&) = delete;

    // "WizardBenchmark", "WizardDiagnostics", "WizardRepair".
    virtual std::string getName() const = 0;
    // "Benchmark", "Diagnostic", "Repair".
    virtual std::string getCategoryName() const = 0;

    bool isFirstPage() const { return m_pageIndex == 0; }
    bool isLastPage() const;
    virtual bool canAdvance() const;
    void nextPage();
    void previousPage();
    int32_t getPageIndex() const { return m_pageIndex; }
    void reset() { m_pageIndex = 0; }

    // The list page while it is shown (null when it goes).
    void setListPage(const WizardTicks* ticks) { m_ticks = ticks; }
    // Page `index` is about to go; leaving page 0 brings the operations in
    // line with the ticks and forgets the list page.
    void leavePage(int32_t index);
    // The variables of the current page's title: the device's, then on page 0
    // "OperationCategory", on a settings page its operation's.
    void exportPageVariables(Translation::Variables& variables) const;

    int32_t getItemCount() const { return static_cast<int32_t>(m_kinds.size()); }
    OperationKind getItemKind(int32_t item) const { return m_kinds[item]; }
    // Whether the item can be chosen: in range and without a reason against it.
    bool isItemEnabled(int32_t item) const;
    // Why the item cannot be chosen, as the suffix of its text
    // ("SelectOperationPage.Disabled" + reason): "WriteProtected" for a
    // writing item on a card that refuses writing; empty when it can be chosen.
    virtual std::string getDisabledReason(int32_t item) const;
    // The card refuses writing: the system marks it read-only (its "ReadOnly"
    // property), as a card with its lock switch set.
    bool isWriteProtected() const;
    // Where the device is mounted, which a writing operation unmounts first:
    // a volume's own mount points, a disk's those of all its volumes; each once.
    std::vector<std::string> getMountPointsToUnmount() const;
    bool isTicked(int32_t item) const;
    // Whether ticking `item` on the list page first asks the user: only for a
    // writing item while no other writing item is ticked.
    bool asksBeforeTicking(int32_t item, const WizardTicks& ticks) const;
    // The held operation of an item; null when none or out of range.
    Operation* getOperation(int32_t item) const;
    // The item of a settings page index, -1 for page 0 and beyond the items.
    int32_t getPageItem(int32_t pageIndex) const;
    QZMDevice& getDevice() const { return m_device; }

    // Hands the held operations to `manager` in item order; false (nothing
    // handed over) when the run is not ready (see canFinish).
    bool finish(OperationManager& manager);
    void cancel();

protected:
    WizardController(QZMDevice& device, std::vector<OperationKind> kinds, OperationDefaults defaults);
    // New operation of `item` on the device; null for none.
    virtual std::unique_ptr<Operation> createOperation(int32_t item) const = 0;
    // False keeps Finish from handing anything over.
    virtual bool canFinish() const { return true; }
    // Creates the operations of `items` (the default ticks).
    void createDefaults(std::initializer_list<int32_t> items);

    const OperationDefaults& defaults() const { return m_defaults; }

private:
    QZMDevice& m_device;
    std::vector<OperationKind> m_kinds;
    std::vector<std::unique_ptr<Operation>> m_operations;
    OperationDefaults m_defaults;
    int32_t m_pageIndex = 0;
    const WizardTicks* m_ticks = nullptr;
};
