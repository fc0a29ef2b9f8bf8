#pragma once
// What the scan thread tells the UI thread about each find, in the order of the
// engine's calls: a recoverable event (kind 0 content find, kind 1 file-system
// find) when its work file is made, then exactly one of completed (kind 3) or
// canceled (kind 2), matched by the work-file path. ScanThreadEvents.h brings
// the whole family.
//
// The scan thread makes each event; after the push the UI thread owns it.
#include <cstdint>

namespace KXApp {

class ScanThreadEvent {
public:
    enum Kind : int32_t {
        kindRecoverableContent = 0,
        kindRecoverableFileSystem = 1,
        kindCanceled = 2,
        kindCompleted = 3,
    };

    explicit ScanThreadEvent(int32_t kind) : m_kind(kind) {}
    virtual ~ScanThreadEvent() = default;
    ScanThreadEvent(const ScanThreadEvent&) = delete;
    ScanThreadEvent& operator=(const ScanThreadEvent&) = delete;

    int32_t getKind() const { return m_kind; }

private:
    int32_t m_kind;
};

}  // namespace KXApp
