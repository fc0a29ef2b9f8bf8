#include "diagnosticsops/OperationManager.h"

#include <iterator>

#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationThread.h"

OperationManager::OperationManager(QZMDeviceFinder& finder, std::shared_ptr<VolumeDismounter> dismounter)
    : m_finder(finder), m_dismounter(std::move(dismounter)) {}

OperationManager::~OperationManager() {
    // The worker borrows the operations: it ends before they go.
    m_worker.reset();
    m_operations.clear();
    m_listeners.clear();
}

void OperationManager::addOperation(std::unique_ptr<Operation> operation) {
    const std::string id = operation->getId();
    m_operations[id] = std::move(operation);
    for (OperationManagerEventHandler* listener : m_listeners) listener->onOperationAdded(id);
}

void OperationManager::removeOperation(const std::string& id) {
    if (m_worker) return;
    auto found = m_operations.find(id);
    if (found == m_operations.end()) return;
    std::unique_ptr<Operation> operation = std::move(found->second);
    m_operations.erase(found);
    for (OperationManagerEventHandler* listener : m_listeners) listener->onOperationRemoved(id);
}

Operation* OperationManager::findOperation(const std::string& id) const {
    auto found = m_operations.find(id);
    return found == m_operations.end() ? nullptr : found->second.get();
}

Operation* OperationManager::getOperation(int32_t index) const {
    if (index < 0 || index >= getOperationCount()) return nullptr;
    return std::next(m_operations.begin(), index)->second.get();
}

bool OperationManager::hasPendingOperations() const {
    for (const auto& [id, operation] : m_operations) {
        if (operation->getStatus().state == osPending) return true;
    }
    return false;
}

void OperationManager::start() {
    if (m_worker) return;
    m_worker = std::make_unique<OperationThread>(*this, m_finder, m_dismounter);
    m_worker->start();
}

void OperationManager::cancel() {
    if (!m_worker) return;
    m_worker->requestCancel();
    m_worker->wait();
}

void OperationManager::requestCancel() {
    if (m_worker) m_worker->requestCancel();
}

bool OperationManager::notifyOperationStarted() {
    bool all = true;
    const std::string id = m_current ? m_current->getId() : std::string();
    for (OperationManagerEventHandler* listener : m_listeners) all = listener->onOperationStarted(id) && all;
    return all;
}

bool OperationManager::notifyOperationCompleted() {
    bool all = true;
    const std::string id = m_current ? m_current->getId() : std::string();
    for (OperationManagerEventHandler* listener : m_listeners) all = listener->onOperationCompleted(id) && all;
    return all;
}

void OperationManager::update() {
    for (const auto& [id, operation] : m_operations) {
        if (!operation->takeLateChange()) continue;
        for (OperationManagerEventHandler* listener : m_listeners) listener->onOperationProgress(id);
    }
    if (!m_worker) return;
    if (m_current) {
        const OperationThreadNotification n = m_worker->getNotification();
        if (n.code == 0) {
            const OperationStatus status = m_current->getStatus();
            if (status == m_lastStatus) return;
            m_lastStatus = status;
            for (OperationManagerEventHandler* listener : m_listeners) {
                listener->onOperationProgress(m_current->getId());
            }
        } else {
            const bool all = notifyOperationCompleted();
            m_worker->acknowledge(!all);
            m_current = nullptr;
        }
    } else {
        const OperationThreadNotification n = m_worker->getNotification();
        if (n.code != 0) {
            m_current = findOperation(n.id);
            const bool all = notifyOperationStarted();
            m_worker->acknowledge(!all);
        }
    }
    if (!m_worker->isRunning()) {
        m_worker.reset();
        m_current = nullptr;
        for (OperationManagerEventHandler* listener : m_listeners) listener->onAllOperationsCompleted();
    }
}
