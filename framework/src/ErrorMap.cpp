#include "framework/ErrorMap.h"

#include <cstdio>

#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace Utils {

namespace {

struct ErrorRow {
    int32_t code;
    ResultCode result;
};

// Windows error number -> ResultCode. 0 is not success here: a caller asks only
// after something failed. 50 (not supported) deliberately joins 1 as an invalid
// request; only 326 means the operation is not supported.
constexpr ErrorRow kErrorTable[] = {
    {0, resInternalError},        // ERROR_SUCCESS
    {1, resInvalidRequestType},   // ERROR_INVALID_FUNCTION
    {2, resNotFound},             // ERROR_FILE_NOT_FOUND
    {3, resDirectoryNotFound},    // ERROR_PATH_NOT_FOUND
    {5, resAccessDenied},         // ERROR_ACCESS_DENIED
    {21, resNotReady},            // ERROR_NOT_READY
    {32, resSharingViolation},    // ERROR_SHARING_VIOLATION
    {50, resInvalidRequestType},  // ERROR_NOT_SUPPORTED
    {55, resNotReady},            // ERROR_DEV_NOT_EXIST
    {87, resInvalidParameter},    // ERROR_INVALID_PARAMETER
    {112, resOutOfSpace},         // ERROR_DISK_FULL
    {326, resNotSupported},
    {1117, resIOError},           // ERROR_IO_DEVICE
};

}  // namespace

ResultCode mapOSError(uint32_t code) {
    const auto key = static_cast<int32_t>(code);
    for (const ErrorRow& row : kErrorTable)
        if (row.code == key) return row.result;
    KX_LOG(Log::llError) << "Could not map OS error " << key << " (" << getOSErrorText(code) << ")";
    return resUnhandledOSError;
}

std::string getOSErrorText(uint32_t code) {
    std::string text = Platform::errorText(code);
    const auto cr = text.find('\r');
    if (cr != std::string::npos) text.resize(cr);
    const auto lf = text.find('\n');
    if (lf != std::string::npos) text.resize(lf);
    return text;
}

std::string formatOSError(int32_t code) {
    char number[16];
    if (code >= 0)
        std::snprintf(number, sizeof number, "%d", code);
    else
        std::snprintf(number, sizeof number, "%x", static_cast<uint32_t>(code));
    return getOSErrorText(static_cast<uint32_t>(code)) + " (" + number + ")";
}

}  // namespace Utils
