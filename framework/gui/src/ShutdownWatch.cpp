#include "gui/ShutdownWatch.h"

#include <utility>

#include "framework/ShutdownSignal.h"

namespace Application {

ShutdownWatch::ShutdownWatch(std::function<void()> onRequest) : m_onRequest(std::move(onRequest)) {
    Start(100, wxTIMER_CONTINUOUS);
}

ShutdownWatch::~ShutdownWatch() {
    Stop();
}

void ShutdownWatch::Notify() {
    if (takeShutdownRequest() && m_onRequest) m_onRequest();
}

}  // namespace Application
