#pragma once
// A Threads::Thread that runs a function once: for tests that need a second
// thread (a view's reader, a blocked acquirer).
#include <functional>

#include "framework/Thread.h"

namespace EngineTesting {

class FunctionThread : public Threads::Thread {
public:
    // Starts at once.
    explicit FunctionThread(std::function<void()> body) : m_body(std::move(body)) { start(); }
    ~FunctionThread() override { wait(); }

protected:
    int32_t run() override {
        m_body();
        return 0;
    }

private:
    std::function<void()> m_body;
};

}  // namespace EngineTesting
