#pragma once
// The one worker-thread type of the system. A worker derives from Thread, puts
// its work in run() and polls isStopRequested() there:
//
//     class Worker : public Threads::Thread {
//         int32_t run() override { while (!isStopRequested()) step(); return 0; }
//     };
//
// Owner side: start(), then requestStop() and wait() (or poll isRunning()).
// All operations except requestStop/isStopRequested are made by the owner on one
// thread; the finished and stop flags are the only state shared with the worker.
//
// The destructor never kills a running thread: it requests a stop and joins, so a
// worker that holds a lock (the log lock, say) always releases it. A derived class
// must still stop and wait for its own run before its members go away, because
// run() is a virtual of the derived object.
#include <cstdint>
#include <memory>
#include <string>

namespace Threads {

class Thread {
public:
    Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread();

    // Begins a run of run() on a new thread. False while a run is in progress
    // (the running thread is left alone) and when the thread cannot be created;
    // after a failed creation the object is not running and can be started again.
    // An ended run that was not yet reaped is reaped first.
    virtual bool start();

    // True while a run is in progress; once it has ended the run is reaped
    // (joined, exit code stored).
    bool isRunning();

    // Blocks until the run has ended and reaps it; returns at once without a run.
    void wait();

    // Threads cannot be suspended safely with pthreads: both only report whether
    // a run is in progress (true) or reap an ended one (false).
    bool suspend();
    bool resume();

    // A pthread cannot be killed safely (locks it holds would stay taken), so this
    // only requests a stop. True while a run was in progress, else reaps and false.
    bool terminate();

    // 0 idle, 1 below normal, 2 normal, 3 above normal, 4 highest; anything else is
    // ignored. Applied to the running thread as its nice value; failures (raising
    // priority without the right) are ignored.
    void setPriority(int32_t level);

    void requestStop();
    bool isStopRequested() const;

    // Stores the name and, when called while a run is in progress, gives the
    // system thread its first 15 bytes (seen by debuggers and ps).
    void setName(const std::string& name);
    const std::string& getName() const;

    // Exit code of the last reaped run (run()'s result); 0 before any run.
    uint32_t getExitCode() const;

    // System id of the running thread (its tid); 0 when there is no thread.
    uint32_t getThreadId() const;
    // Runs started and not yet reaped, over every Thread object: the workers
    // still alive (the process may hold other threads, a sanitizer's say).
    static uint32_t getRunCount();

protected:
    virtual int32_t run() = 0;

private:
    struct State;
    std::unique_ptr<State> m_state;

    void reap();
    static void* entry(void* state);
};

}  // namespace Threads
