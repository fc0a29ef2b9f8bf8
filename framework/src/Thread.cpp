#include "framework/Thread.h"

#include <atomic>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/Clock.h"
#include "platform/CrtRandom.h"

namespace Threads {

struct Thread::State {
    std::atomic<bool> finished{true};
    std::atomic<bool> stopRequested{false};
    Thread* owner = nullptr;
    bool hasHandle = false;
    pthread_t handle{};
    // Published by the new thread before run(); start() waits for it so the id is
    // known when start returns, as with a thread created suspended.
    std::atomic<uint32_t> threadId{0};
    uint32_t exitCode = 0;
    int32_t runResult = 0;  // written by the thread before finished is set
    std::string name;
};

namespace {
std::atomic<uint32_t> g_runCount{0};
}  // namespace

uint32_t Thread::getRunCount() { return g_runCount.load(); }

Thread::Thread() : m_state(std::make_unique<State>()) { m_state->owner = this; }

Thread::~Thread() {
    // Never kill: a killed thread could leave the log lock or a queue lock taken.
    if (!m_state->finished.load()) m_state->stopRequested.store(true);
    reap();
}

void* Thread::entry(void* param) {
    auto* state = static_cast<State*>(param);
    const auto tid = static_cast<uint32_t>(gettid());
    // Each thread has its own C run-time generator; seed it as the system does.
    Platform::crtSrand(tid ^ Platform::tickCount());
    state->threadId.store(tid);
    state->threadId.notify_all();
    state->runResult = state->owner->run();
    state->finished.store(true);
    return nullptr;
}

bool Thread::start() {
    if (!m_state->finished.load()) return false;
    reap();
    m_state->finished.store(false);
    m_state->stopRequested.store(false);
    m_state->exitCode = 0;
    m_state->threadId.store(0);
    pthread_t handle{};
    if (pthread_create(&handle, nullptr, &Thread::entry, m_state.get()) != 0) {
        // Nothing runs: report the object as not running so it can be started again.
        m_state->finished.store(true);
        return false;
    }
    m_state->handle = handle;
    m_state->hasHandle = true;
    g_runCount.fetch_add(1);
    m_state->threadId.wait(0);
    return true;
}

void Thread::reap() {
    if (!m_state->hasHandle) return;
    pthread_join(m_state->handle, nullptr);
    g_runCount.fetch_sub(1);
    m_state->exitCode = static_cast<uint32_t>(m_state->runResult);
    m_state->hasHandle = false;
    m_state->threadId.store(0);
}

bool Thread::isRunning() {
    if (!m_state->finished.load()) return true;
    reap();
    return false;
}

void Thread::wait() { reap(); }

bool Thread::suspend() { return isRunning(); }

bool Thread::resume() { return isRunning(); }

bool Thread::terminate() {
    if (!m_state->finished.load()) {
        m_state->stopRequested.store(true);
        return true;
    }
    reap();
    return false;
}

void Thread::setPriority(int32_t level) {
    static constexpr int kNice[] = {19, 5, 0, -5, -10};
    if (level < 0 || level > 4) return;
    const uint32_t tid = m_state->threadId.load();
    if (tid == 0) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kNice[level]);
}

void Thread::requestStop() { m_state->stopRequested.store(true); }

bool Thread::isStopRequested() const { return m_state->stopRequested.load(); }

void Thread::setName(const std::string& name) {
    m_state->name = name;
    const std::string shortName = name.substr(0, 15);  // the system's limit
    // Workers name themselves at the start of run(), possibly before the owner
    // has stored the handle, so the thread itself uses its own id.
    if (static_cast<uint32_t>(gettid()) == m_state->threadId.load())
        pthread_setname_np(pthread_self(), shortName.c_str());
    else if (m_state->hasHandle && !m_state->finished.load())
        pthread_setname_np(m_state->handle, shortName.c_str());
}

const std::string& Thread::getName() const { return m_state->name; }

uint32_t Thread::getExitCode() const { return m_state->exitCode; }

uint32_t Thread::getThreadId() const { return m_state->threadId.load(); }

}  // namespace Threads
