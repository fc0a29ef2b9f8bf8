#pragma once
// The one worker of a run: takes every Pending operation of the manager in id
// order, opens the devices they need once for the whole run, and runs each
// operation (initialize, step until done or cancelled, finalize) between a start
// and a completion hand-shake with the UI thread.
//
// Hand-shake: the worker posts code 1 (about to start) or 2 (finished) with the
// operation id and polls every 5 ms until the UI thread acknowledges it or the
// cancel flag is set. The cancel flag only ever goes from false to true.
//
// Devices: writing opens read-write and unbuffered (each write is flushed). A
// written volume is unmounted and opened exclusively. A written disk has every
// volume unmounted and is then opened exclusively itself, which keeps any of its
// partitions from being mounted (or held by anyone) until the run releases it;
// its volumes are not opened, as Linux refuses the disk's exclusive open while
// one of its partitions is held so, even by this process. A volume of a disk the
// run already holds is opened without O_EXCL. An operation never writes when
// unmounting or the exclusive open failed.
//
// At the end of a run, every written device has its cached blocks dropped and
// every written disk its partition table read again (rereadDevice).
//
// The format operation opens nothing: before it runs, the run lets go of its
// handle of that volume and of a disk holding it, so that the file-system
// maker can open the volume exclusively; later operations open them again.
//
// The manager creates, starts and deletes the thread on the UI thread; the
// device wrappers must stay valid for the whole run. The destructor requests a
// cancel and waits for the run to end.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "framework/Thread.h"
#include "platform/DirectDevice.h"

class Operation;
class OperationManager;
class QZMDevice;
class QZMDeviceFinder;
class VolumeDismounter;

struct OperationThreadNotification {
    int32_t code = 0;  // 0 none, 1 about to start, 2 finished
    std::string id;
};

class OperationThread : public Threads::Thread {
public:
    static constexpr int32_t kNotifyStart = 1;
    static constexpr int32_t kNotifyComplete = 2;

    // `dismounter` null: the default one.
    OperationThread(OperationManager& manager, QZMDeviceFinder& finder,
                    std::shared_ptr<VolumeDismounter> dismounter = nullptr);
    ~OperationThread() override;

    // UI thread: builds the run list and starts the worker. An operation whose
    // card is missing is Failed with resNotFound; one whose identifier now
    // shows another card (Operation::isRecordedDevice) is left Not run with
    // Operation::kCauseAnotherCard (kCauseAnotherVolume for its own volume
    // resized, Operation::isResizedVolume), and so is one whose card the worker finds
    // swapped right before running it; one on a volume whose node names another
    // place on the disk right before it runs, a whole-card volume whose card
    // now holds a partition table (whoever wrote it, an operation before it in
    // the run too), or another file system while no operation before it in
    // the run wrote the card, is left Not run with
    // Operation::kCauseAnotherVolume. After any failed operation, the writing
    // operations queued later on the same card (the disk or one of its volumes)
    // are left Not run with its kind and result; a cancel leaves every
    // operation not yet started Not run. So no operation stays Pending after a run. False when
    // nothing is left to run.
    bool start() override;

    OperationThreadNotification getNotification();
    void acknowledge(bool cancel);
    void requestCancel() { m_cancel = true; }
    bool isCancelRequested() const { return m_cancel; }

protected:
    int32_t run() override;

private:
    struct RunEntry {
        Operation* operation;
        QZMDevice* device;
    };
    struct DeviceEntry {
        // The run's operations still to come that use the device, and those of
        // them that write: one skipped leaves the device to the others as they
        // need it (a read after a skipped write opens it read-only).
        int32_t writers = 0;
        int32_t count = 0;
        bool writable() const { return writers > 0; }
        std::unique_ptr<Platform::DirectDevice> handle = std::make_unique<Platform::DirectDevice>();
        // A written disk: the identifiers of its volumes.
        std::vector<std::string> volumes;
    };

    void notify(int32_t code, const RunEntry& entry);
    // Leaves the Pending writing operations after run entry `index` on its card
    // Not run.
    void skipWritesAfter(size_t index);
    // Whether `b` is the device `identifier` (wrapper `a`, may be null), its disk
    // or one of its volumes, or a volume of the same disk.
    bool sameCard(const std::string& identifier, QZMDevice* a, QZMDevice* b);
    // Whether a writing operation before run entry `index` started on its card.
    bool writtenBefore(size_t index);
    // Runs the operation between its start and end times (runStarted).
    void runOperation(const RunEntry& entry);
    void runStarted(const RunEntry& entry);
    void registerDevices(const RunEntry& entry);
    void addDeviceReference(const std::string& identifier, bool writable);
    ResultCode acquireDeviceHandle(const RunEntry& entry, Platform::DirectDevice*& handle);
    ResultCode openDevice(Platform::DirectDevice& handle, const std::string& path, bool writable, bool lock);
    // The open entry of a written disk that lists the volume; null when none.
    DeviceEntry* findHoldingDisk(const std::string& volumeIdentifier);
    void releaseHandlesOfVolume(const std::string& volumeIdentifier);
    void releaseDevices(const RunEntry& entry);
    void releaseDeviceReference(const std::string& identifier, bool writable);
    void closeDevices();

    CriticalSection m_handshakeLock;
    int32_t m_code = 0;
    std::string m_id;
    bool m_answered = false;
    OperationManager& m_manager;
    QZMDeviceFinder& m_finder;
    std::shared_ptr<VolumeDismounter> m_dismounter;
    std::vector<RunEntry> m_runList;
    std::map<std::string, DeviceEntry> m_registry;
    std::atomic<bool> m_cancel{false};
    bool m_devicesRegistered = false;
};
