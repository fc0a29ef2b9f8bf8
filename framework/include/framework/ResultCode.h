#pragma once
// The one result type of the system. Codes travel between threads and in
// status records as plain integers, so the numbering is part of the interface.
#include <cstdint>
#include <iosfwd>

enum ResultCode : int32_t {
    resOK = 0,
    resNotImplemented = 1,
    resInternalError = 2,
    resCancelled = 3,
    resUnhandledOSError = 4,
    resAccessDenied = 5,
    resConnectionLost = 6,
    resProtocolError = 7,
    resTimeout = 8,
    resNotFound = 9,
    resOutOfBounds = 10,
    resIncompleteIO = 11,
    resIOError = 12,
    resSeekError = 13,
    resReadOnly = 14,
    resNotReady = 15,
    resUnalignedIO = 16,
    resInvalidParameter = 17,
    resBusy = 18,
    resInvalidConfiguration = 19,
    resDataViewError = 20,
    resActive = 21,
    resInactive = 22,
    resInvalidRequestType = 23,
    resUnsupportedLayout = 24,
    resNotMounted = 25,
    resLayoutValidationFailed = 26,
    resNotFormatted = 27,
    resCorruptedFileSystem = 28,
    resOutOfSpace = 29,
    resDirectoryNotFound = 30,
    resSharingViolation = 31,
    resLockFailed = 32,
    resNotSupported = 33,
    resEndOfFile = 34,
    resAlreadyExists = 35,
    resNotEmpty = 36,
    resNameTooLong = 37,
};

namespace ResultCodes {
inline constexpr int32_t count = 38;
// "resOK" .. "resNameTooLong"; "<Unknown>" for any other value.
const char* getName(int32_t code);
}  // namespace ResultCodes

// Streams print a ResultCode by its name.
std::ostream& operator<<(std::ostream& out, ResultCode code);
