#pragma once
// Per-thread "last error" of the platform layer, in Windows error numbers.
// Every platform call that fails sets it before returning; callers read it right
// after the failed call, as they would GetLastError.
#include <string>

#include "platform/WinError.h"

namespace Platform {

WinError getLastError();
void setLastError(WinError code);

// Maps errno to a Windows error number. ENOENT becomes PathNotFound when the
// parent folder of `path` does not exist, FileNotFound otherwise (or without a path).
WinError fromErrno(int err, const char* path = nullptr);

// setLastError(fromErrno(err, path)); returns the mapped code.
WinError setLastErrorFromErrno(int err, const char* path = nullptr);

// The system's text for a Windows error number; empty when it has none.
std::string errorText(WinError code);

// Where errorText takes its texts from.
class ErrorTexts {
public:
    virtual ~ErrorTexts() = default;
    virtual std::string text(WinError code) = 0;
};
// Replaces the texts (null restores the system's); returns the previous
// replacement. The caller keeps ownership and keeps it alive while installed.
// Not thread-safe: tests install it first.
ErrorTexts* setErrorTexts(ErrorTexts* replacement);

}  // namespace Platform
