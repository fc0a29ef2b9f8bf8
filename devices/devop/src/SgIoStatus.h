#pragma once
// How the result of an SG_IO request the kernel accepted reads as a Windows
// error number.
#include "platform/WinError.h"

namespace DevOp {

// A host error (the command never reached the device or was lost on the way)
// or a driver error other than "sense data included" is a failed request:
// Timeout, DevNotExist for a missing or unreachable target, else IoDevice.
// Anything else is Success: the device answered, and a CHECK CONDITION with
// its sense is judged by the caller.
Platform::WinError sgIoOutcome(unsigned hostStatus, unsigned driverStatus);

}  // namespace DevOp
