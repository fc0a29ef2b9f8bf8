/*
 * Decides by a named lock whether this is the first instance of a program. A later instance sets a
 * named event, which the first one takes in poll() and passes on through signal(), so the first
 * has to call poll() regularly.
 */
#include "framework/SingleInstance.h"

#include "framework/LogEntry.h"
#include "platform/LastError.h"
#include "platform/NamedSignal.h"

namespace Utils {

// Keeps ASCII letters, digits and spaces: "my-app 2" becomes "myapp 2". Identifiers that differ
// only in other characters therefore share one lock and one event.
std::string SingleInstance::cleanIdentifier(const std::string& identifier) {
    std::string clean;
    for (char c : identifier) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ')
            clean += c;
    }
    return clean;
}

std::string SingleInstance::mutexName(const std::string& identifier) {
    return "ZRSIM_" + cleanIdentifier(identifier);
}

std::string SingleInstance::eventName(const std::string& identifier) {
    return "ZRSIE_" + cleanIdentifier(identifier);
}

SingleInstance::SingleInstance(const std::string& identifier)
    : m_mutex(std::make_unique<Platform::NamedLock>(mutexName(identifier))) {
    if (m_mutex->isValid()) {
        m_firstInstance = m_mutex->isOwner();
    } else {
        // Exiting as a "second" instance here would leave the user with no
        // program at all.
        KX_LOG(Log::llWarning) << "Single-instance lock " << mutexName(identifier)
                               << " unavailable (error " << Platform::getLastError()
                               << "); running as the first instance";
        m_firstInstance = true;
    }
    // Comes after the lock, because the event needs to know whether this is the first instance.
    m_event = std::make_unique<Platform::NamedEvent>(eventName(identifier), m_firstInstance);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::notifyFirstInstance() {
    if (!m_firstInstance) m_event->set();
}

void SingleInstance::poll() {
    if (m_firstInstance && m_event->take()) signal();
}

}  // namespace Utils
