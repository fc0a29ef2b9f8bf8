#pragma once
// The one place where a system error number (the Windows numbers the platform
// layer reports, see platform/WinError.h) becomes a ResultCode, and where its text
// is fetched for logs. All functions keep no state and may be called from any thread.
#include <cstdint>
#include <string>

#include "framework/ResultCode.h"

namespace Utils {

// The ResultCode of a system error. 0 maps to resInternalError (a caller that
// asks has seen a failure). An unmapped code gives resUnhandledOSError and writes
// one error entry "Could not map OS error <code> (<text>)".
ResultCode mapOSError(uint32_t code);

// The system's text for the code, first line only without its line end; empty
// when the system has none.
std::string getOSErrorText(uint32_t code);

// getOSErrorText + " (" + code + ")": the code in decimal when zero or positive,
// in lower-case hexadecimal when negative (an HRESULT such as 80004005).
// Failed calls are logged as: name + " failed: " + formatOSError(code).
std::string formatOSError(int32_t code);

}  // namespace Utils
