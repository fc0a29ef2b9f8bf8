/*
 * Runs the state of a wizard that starts with a list of operations and then shows one page for
 * each chosen one. Page 0 is the list, page n belongs to item n - 1, and the index after the last
 * item means the end. While a list page is attached its ticks decide what is chosen; leavePage
 * turns them into operation objects, and from then on a filled slot means chosen. finish hands
 * those objects to the manager.
 */
#include "diagnosticsapp/WizardController.h"

#include <algorithm>

#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/TranslationVariables.h"

WizardController::WizardController(QZMDevice& device, std::vector<OperationKind> kinds, OperationDefaults defaults)
    : m_device(device), m_kinds(std::move(kinds)), m_defaults(defaults) {
    // One slot per kind, at the same index; a null slot is an item that is not chosen.
    m_operations.resize(m_kinds.size());
}

WizardController::~WizardController() = default;

// Relies on the derived class's createOperation, so it has to be called from the derived
// constructor's body, not from the base constructor.
void WizardController::createDefaults(std::initializer_list<int32_t> items) {
    for (int32_t item : items) m_operations[item] = createOperation(item);
}

bool WizardController::isTicked(int32_t item) const {
    if (item < 0 || item >= getItemCount()) return false;
    if (m_ticks != nullptr) return m_ticks->isChecked(item) && isItemEnabled(item);
    return m_operations[item] != nullptr;
}

// True just for the first writing item: once another one is ticked, the question is not repeated.
bool WizardController::asksBeforeTicking(int32_t item, const WizardTicks& ticks) const {
    if (item < 0 || item >= getItemCount() || !Operation::isWriteKind(m_kinds[item])) return false;
    for (int32_t other = 0; other < getItemCount(); ++other)
        if (other != item && Operation::isWriteKind(m_kinds[other]) && ticks.isChecked(other)) return false;
    return true;
}

bool WizardController::isItemEnabled(int32_t item) const {
    return item >= 0 && item < getItemCount() && getDisabledReason(item).empty();
}

std::string WizardController::getDisabledReason(int32_t item) const {
    if (item >= 0 && item < getItemCount() && Operation::isWriteKind(m_kinds[item]) && isWriteProtected())
        return "WriteProtected";
    return std::string();
}

bool WizardController::isWriteProtected() const {
    Translation::Variables variables;
    m_device.exportProperties(variables);
    return variables.get("ReadOnly") == "true";
}

std::vector<std::string> WizardController::getMountPointsToUnmount() const {
    std::vector<std::string> points;
    const auto add = [&points](const QZMDevice& device) {
        for (uint32_t i = 0; i < device.getMountCount(); ++i) {
            const std::string point = device.getMountPointAt(i);
            // A point reported by both the device and one of its volumes is listed once, in the
            // order first met.
            if (!point.empty() && std::find(points.begin(), points.end(), point) == points.end())
                points.push_back(point);
        }
    };
    add(m_device);
    for (uint32_t i = 0; i < m_device.getLogicalDeviceCount(); ++i)
        if (const QZMDevice* volume = m_device.getLogicalDevice(i)) add(*volume);
    return points;
}

Operation* WizardController::getOperation(int32_t item) const {
    if (item < 0 || item >= getItemCount()) return nullptr;
    return m_operations[item].get();
}

int32_t WizardController::getPageItem(int32_t pageIndex) const {
    return pageIndex >= 1 && pageIndex <= getItemCount() ? pageIndex - 1 : -1;
}

bool WizardController::isLastPage() const {
    if (m_pageIndex == 0) return false;
    // The page index doubles as the number of the item after the current one: page 2 shows item 1,
    // so the search starts at item 2.
    for (int32_t item = m_pageIndex; item < getItemCount(); ++item)
        if (isTicked(item)) return false;
    return true;
}

bool WizardController::canAdvance() const {
    if (m_pageIndex != 0) return getPageItem(m_pageIndex) >= 0;
    for (int32_t item = 0; item < getItemCount(); ++item)
        if (isTicked(item)) return true;
    return false;
}

void WizardController::nextPage() {
    for (int32_t item = m_pageIndex; item < getItemCount(); ++item) {
        if (isTicked(item)) {
            m_pageIndex = item + 1;
            return;
        }
    }
    m_pageIndex = getItemCount() + 1;
}

void WizardController::previousPage() {
    // Page n shows item n - 1, so the one before it is n - 2. From the end index 5 of four items
    // the search starts at item 3.
    for (int32_t item = std::min(m_pageIndex, getItemCount() + 1) - 2; item >= 0; --item) {
        if (isTicked(item)) {
            m_pageIndex = item + 1;
            return;
        }
    }
    m_pageIndex = 0;
}

void WizardController::leavePage(int32_t index) {
    if (index != 0 || m_ticks == nullptr) return;
    for (int32_t item = 0; item < getItemCount(); ++item) {
        const bool ticked = isTicked(item);
        // An operation that already exists is kept, so its settings survive a return to the list.
        if (ticked && m_operations[item] == nullptr)
            m_operations[item] = createOperation(item);
        else if (!ticked)
            m_operations[item].reset();
    }
    // Comes after the loop because isTicked reads the ticks there; afterwards it goes by the
    // slots.
    m_ticks = nullptr;
}

void WizardController::exportPageVariables(Translation::Variables& variables) const {
    if (m_pageIndex == 0) Translation::setVariable("OperationCategory", variables, getCategoryName());
    if (Operation* operation = getOperation(getPageItem(m_pageIndex))) operation->exportProperties(variables);
    m_device.exportProperties(variables);
}

bool WizardController::finish(OperationManager& manager) {
    // Checked before anything is handed over, so a refusal leaves every operation in place.
    if (!canFinish()) return false;
    for (auto& operation : m_operations) {
        if (operation == nullptr) continue;
        // The id and the device are set before the move gives the pointer away.
        operation->renewId();
        operation->recordDevice(m_device);
        manager.addOperation(std::move(operation));
    }
    return true;
}

void WizardController::cancel() {
    for (auto& operation : m_operations) operation.reset();
}
