/*
 * Stands between callers and the back end that talks to the drive. Construction opens a path or
 * takes over a given handle, and its result is kept for the life of the object. After a failure
 * the back end is dropped, and later commands return that same result without reaching a device.
 * After a success, execute wraps each send in the operation's own hooks, while the getters pass
 * straight through to the back end.
 */
#include "devop/DeviceOperationManager.h"

#include "devop/Operation.h"
#include "framework/LogEntry.h"

namespace DevOp {

DeviceOperationManager::DeviceOperationManager(const std::string& path)
    : DeviceOperationManager(path, nullptr) {}

DeviceOperationManager::DeviceOperationManager(const std::string& path,
                                               std::unique_ptr<CommandTransport> transport)
    : m_impl(DeviceOperationManagerImpl::create(std::move(transport))) {
    m_persistentResult = m_impl->open(path, false);
    if (m_persistentResult != resOK) {
        KX_LOG(Log::llDebug) << "Impl open returned persistent " << int(m_persistentResult);
        // From here the getters answer as for an unopened device: invalid handle, unknown type, no
        // access and a null path.
        m_impl.reset();
    }
}

DeviceOperationManager::DeviceOperationManager(const std::string& path, DeviceHandle handle,
                                               bool isExclusive, bool hasWriteAccess,
                                               bool hasReadAccess, bool hasCommandAccess,
                                               std::unique_ptr<CommandTransport> transport)
    : m_impl(DeviceOperationManagerImpl::create(std::move(transport))) {
    m_persistentResult = m_impl->setHandle(path, handle, isExclusive, hasWriteAccess,
                                           hasReadAccess, hasCommandAccess);
    if (m_persistentResult != resOK) {
        KX_LOG(Log::llDebug) << "Impl open returned persistent " << int(m_persistentResult);
        m_impl.reset();
    }
}

DeviceOperationManager::~DeviceOperationManager() = default;

ResultCode DeviceOperationManager::execute(IOCTLOperation& operation) {
    // Refused before prepare(), so no hook runs, not even onFailure(), and the operation stays as
    // the caller left it.
    if (m_persistentResult != resOK) {
        KX_LOG(Log::llDebug) << "returning persistent result " << int(m_persistentResult)
                             << " for " << operation.getKind();
        return m_persistentResult;
    }
    if (!m_impl) return resInternalError;
    // Needed on every call, since a command may be executed repeatedly and a carrier rebuilds its
    // CDB and data buffer here.
    operation.prepare();
    const ResultCode result = m_impl->execute(operation);
    // resOK speaks for the send only. A carried ATA command may still have failed in the drive;
    // its onSuccess() reads that outcome into the returned registers, where the caller has to
    // check it.
    if (result == resOK)
        operation.onSuccess();
    else
        operation.onFailure();
    return result;
}

ResultCode DeviceOperationManager::sendSMART(ESmartRequest request, uint8_t* data) {
    if (m_persistentResult != resOK) return m_persistentResult;
    if (!m_impl) return resInternalError;
    // No operation object is involved, so no hooks run and the caller gets the back end's result
    // unchanged.
    return m_impl->sendSMART(request, data);
}

DeviceHandle DeviceOperationManager::getHandle() const {
    return m_impl ? m_impl->getHandle() : kInvalidHandle;
}
EDeviceType DeviceOperationManager::getDeviceType() const {
    return m_impl ? m_impl->getDeviceType() : dtUnknown;
}
bool DeviceOperationManager::isExclusive() const { return m_impl && m_impl->isExclusive(); }
bool DeviceOperationManager::hasWriteAccess() const { return m_impl && m_impl->hasWriteAccess(); }
bool DeviceOperationManager::hasReadAccess() const { return m_impl && m_impl->hasReadAccess(); }
bool DeviceOperationManager::hasCommandAccess() const {
    return m_impl && m_impl->hasCommandAccess();
}
bool DeviceOperationManager::isSMARTCapable() const { return m_impl && m_impl->isSMARTCapable(); }
// The pointer belongs to the back end's string and must not outlive this object. It is null after
// a failed open, so check it before building a std::string from it.
const char* DeviceOperationManager::getPath() const {
    return m_impl ? m_impl->getPath().c_str() : nullptr;
}

}  // namespace DevOp
