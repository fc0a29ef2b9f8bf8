/*
 * Turns result codes into their names for logs and other text output, using the code as an index
 * into a fixed table.
 */
#include "framework/ResultCode.h"

#include <ostream>

namespace ResultCodes {

const char* getName(int32_t code) {
    // The order must follow the numeric codes: 0 gives "resOK" and 3 gives "resCancelled". A name
    // left out would shift those after it and leave a null pointer at the end.
    static constexpr const char* kNames[count] = {
        "resOK",
        "resNotImplemented",
        "resInternalError",
        "resCancelled",
        "resUnhandledOSError",
        "resAccessDenied",
        "resConnectionLost",
        "resProtocolError",
        "resTimeout",
        "resNotFound",
        "resOutOfBounds",
        "resIncompleteIO",
        "resIOError",
        "resSeekError",
        "resReadOnly",
        "resNotReady",
        "resUnalignedIO",
        "resInvalidParameter",
        "resBusy",
        "resInvalidConfiguration",
        "resDataViewError",
        "resActive",
        "resInactive",
        "resInvalidRequestType",
        "resUnsupportedLayout",
        "resNotMounted",
        "resLayoutValidationFailed",
        "resNotFormatted",
        "resCorruptedFileSystem",
        "resOutOfSpace",
        "resDirectoryNotFound",
        "resSharingViolation",
        "resLockFailed",
        "resNotSupported",
        "resEndOfFile",
        "resAlreadyExists",
        "resNotEmpty",
        "resNameTooLong",
    };
    // Keeps the index inside the table, so -1 or count itself gives a text too.
    if (code < 0 || code >= count) return "<Unknown>";
    return kNames[code];
}

}  // namespace ResultCodes

std::ostream& operator<<(std::ostream& out, ResultCode code) {
    return out << ResultCodes::getName(code);
}
