#pragma once
// The UI thread's side of the operation engine: owns the queued and finished
// operations (ordered by id), keeps the listeners, creates the worker on start
// and, on every tick of the program's timer, answers at most one hand-shake of
// the worker, reports progress of the current operation and deletes the worker
// once it has ended. Everything here runs on the UI thread.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "diagnosticsops/OperationStatus.h"

class Operation;
class OperationThread;
class QZMDeviceFinder;
class VolumeDismounter;

class OperationManagerEventHandler {
public:
    virtual ~OperationManagerEventHandler() = default;
    virtual void onOperationAdded(const std::string& id) = 0;
    virtual void onOperationRemoved(const std::string& id) = 0;
    virtual void onOperationProgress(const std::string& id) = 0;
    // False stops the run after this operation.
    virtual bool onOperationCompleted(const std::string& id) = 0;
    // False stops the run before this operation (it stays Initializing).
    virtual bool onOperationStarted(const std::string& id) = 0;
    virtual void onAllOperationsCompleted() = 0;
};

class OperationManager {
public:
    // The finder must outlive the manager; it is not refreshed while a worker exists.
    explicit OperationManager(QZMDeviceFinder& finder, std::shared_ptr<VolumeDismounter> dismounter = nullptr);
    virtual ~OperationManager();
    OperationManager(const OperationManager&) = delete;
    OperationManager& operator=(const OperationManager&) = delete;

    void addEventHandler(OperationManagerEventHandler* handler) { m_listeners.insert(handler); }
    void removeEventHandler(OperationManagerEventHandler* handler) { m_listeners.erase(handler); }

    // Takes ownership.
    void addOperation(std::unique_ptr<Operation> operation);
    // Refused while a worker exists.
    void removeOperation(const std::string& id);
    Operation* findOperation(const std::string& id) const;
    int32_t getOperationCount() const { return static_cast<int32_t>(m_operations.size()); }
    // In id order; null outside 0 .. count-1.
    Operation* getOperation(int32_t index) const;
    bool hasPendingOperations() const;

    void start();
    // Sets the worker's cancel flag and blocks until it has ended; the worker
    // object goes at the next update().
    void cancel();
    // Sets the worker's cancel flag and returns at once: the worker ends after
    // its current step and a later update() collects it.
    void requestCancel();
    // The tick; also tells the listeners of operations whose texts changed
    // after their run (Operation::takeLateChange) as progress.
    void update();
    bool hasWorker() const { return m_worker != nullptr; }

    bool notifyOperationStarted();
    bool notifyOperationCompleted();

private:
    std::map<std::string, std::unique_ptr<Operation>> m_operations;
    std::set<OperationManagerEventHandler*> m_listeners;
    std::unique_ptr<OperationThread> m_worker;
    OperationStatus m_lastStatus;
    Operation* m_current = nullptr;
    QZMDeviceFinder& m_finder;
    std::shared_ptr<VolumeDismounter> m_dismounter;
};
