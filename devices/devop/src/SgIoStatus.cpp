/*
 * Sorts the host and driver status of a finished SG_IO request into an error number, with the host
 * status taking precedence.
 */
#include "SgIoStatus.h"

namespace DevOp {

namespace {
// Host and driver codes of sg_io_hdr.
constexpr unsigned kHostNoConnect = 0x01;
constexpr unsigned kHostTimeOut = 0x03;
constexpr unsigned kHostBadTarget = 0x04;
constexpr unsigned kDriverTimeout = 0x06;
constexpr unsigned kDriverSense = 0x08;
}  // namespace

Platform::WinError sgIoOutcome(unsigned hostStatus, unsigned driverStatus) {
    namespace Error = Platform::Error;
    if (hostStatus) {
        if (hostStatus == kHostTimeOut) return Error::Timeout;
        if (hostStatus == kHostNoConnect || hostStatus == kHostBadTarget) return Error::DevNotExist;
        return Error::IoDevice;
    }
    // Only the low four bits hold the driver code. A value of 0x18 reduces to 0x08, sense data
    // present, and counts as Success.
    const unsigned driver = driverStatus & 0x0F;
    if (driver && driver != kDriverSense) return driver == kDriverTimeout ? Error::Timeout : Error::IoDevice;
    return Error::Success;
}

}  // namespace DevOp
