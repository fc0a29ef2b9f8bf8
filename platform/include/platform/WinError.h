#pragma once
// Windows error numbers as the rest of the system knows them. The platform layer
// turns every failed Linux call into one of these (see LastError.h), so the tables
// that map system errors to ResultCode values work unchanged.
#include <cstdint>

namespace Platform {

using WinError = uint32_t;

namespace Error {
inline constexpr WinError Success = 0;
inline constexpr WinError InvalidFunction = 1;
inline constexpr WinError FileNotFound = 2;
inline constexpr WinError PathNotFound = 3;
inline constexpr WinError TooManyOpenFiles = 4;
inline constexpr WinError AccessDenied = 5;
inline constexpr WinError InvalidHandle = 6;
inline constexpr WinError NotEnoughMemory = 8;
inline constexpr WinError NotReady = 21;
inline constexpr WinError GenFailure = 31;  // any errno without a closer match
inline constexpr WinError SharingViolation = 32;
inline constexpr WinError LockViolation = 33;
inline constexpr WinError HandleEof = 38;
inline constexpr WinError NotSupported = 50;
inline constexpr WinError DevNotExist = 55;
inline constexpr WinError FileExists = 80;
inline constexpr WinError InvalidParameter = 87;
inline constexpr WinError BrokenPipe = 109;
inline constexpr WinError DiskFull = 112;
inline constexpr WinError DirNotEmpty = 145;
inline constexpr WinError Busy = 170;
inline constexpr WinError AlreadyExists = 183;
inline constexpr WinError FilenameTooLong = 206;
inline constexpr WinError NoMoreItems = 259;
inline constexpr WinError NotSupportedOnStandardServer = 326;
inline constexpr WinError RegistryCorrupt = 1015;  // a damaged registry file
inline constexpr WinError IoDevice = 1117;
inline constexpr WinError Timeout = 1460;
}  // namespace Error

}  // namespace Platform
