#pragma once
// Base of every command the device operation manager sends. The manager calls
// prepare() before the send, then onSuccess() when the send returned resOK and
// onFailure() otherwise. The caller builds and destroys the command; a command
// may be executed several times.
#include <cstdint>

namespace DevOp {

// Direction of a command's data.
enum EDataDirection : int32_t {
    ddNone = 0,
    ddOut = 1,  // to the device
    ddIn = 2,   // from the device
};

class Operation {
public:
    static constexpr int32_t kindATA = 0;
    static constexpr int32_t kindSCSI = 1;

    explicit Operation(int32_t kind) : m_kind(kind) {}
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    virtual ~Operation() = default;

    virtual void prepare() {}
    virtual void onSuccess() {}
    virtual void onFailure() {}

    int32_t getKind() const { return m_kind; }

private:
    int32_t m_kind;
};

// An operation that travels to the device as one request of the command transport.
class IOCTLOperation : public Operation {
public:
    explicit IOCTLOperation(int32_t kind) : Operation(kind) {}
};

}  // namespace DevOp
