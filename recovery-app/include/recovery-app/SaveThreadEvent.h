#pragma once
// What the save thread tells the UI thread about each (source, destination)
// pair it saves: started (kind 0), then failed (kind 2) or completed (kind 3).
// Kind 1 (progress within a file) is understood by the receiver but never made.
// Paths are UTF-8; the source is the item's key. The UI thread owns a popped
// event and deletes it after dispatch. SaveThreadEvents.h brings the whole
// family.
#include <cstdint>
#include <string>

#include "framework/ResultCode.h"

namespace KXApp {

class SaveThreadEvent {
public:
    enum Kind : int32_t { kindStarted = 0, kindProgress = 1, kindFailed = 2, kindCompleted = 3 };

    SaveThreadEvent(int32_t kind, std::string source, std::string destination)
        : m_kind(kind), m_source(std::move(source)), m_destination(std::move(destination)) {}
    virtual ~SaveThreadEvent() = default;
    SaveThreadEvent(const SaveThreadEvent&) = delete;
    SaveThreadEvent& operator=(const SaveThreadEvent&) = delete;

    int32_t getKind() const { return m_kind; }
    const std::string& getSource() const { return m_source; }
    const std::string& getDestination() const { return m_destination; }

private:
    int32_t m_kind;
    std::string m_source;
    std::string m_destination;
};

}  // namespace KXApp
