/*
 * Keeps one error code per thread and translates in two directions: from an errno value to a code,
 * and from a code to a readable text. A failing call hands its errno, and the path if it has one,
 * to setLastErrorFromErrno, which stores the code that getLastError then returns on the same
 * thread. Nothing here resets the code after a success, so it should be read right after a call
 * that reported failure.
 */
#include "platform/LastError.h"

#include "platform/ServiceSeam.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace Platform {

namespace {

thread_local WinError t_lastError = Error::Success;

struct ErrnoRow {
    int err;
    WinError code;
};

// ENOENT is handled apart (file or folder missing).
constexpr ErrnoRow kErrnoTable[] = {
    {EPERM, Error::AccessDenied},
    {EACCES, Error::AccessDenied},
    {EROFS, Error::AccessDenied},
    {ENOTDIR, Error::PathNotFound},
    {EISDIR, Error::AccessDenied},
    {EMFILE, Error::TooManyOpenFiles},
    {ENFILE, Error::TooManyOpenFiles},
    {EBADF, Error::InvalidHandle},
    {ENOMEM, Error::NotEnoughMemory},
    {ENOMEDIUM, Error::NotReady},
    {EBUSY, Error::SharingViolation},
    {ETXTBSY, Error::SharingViolation},
    {EWOULDBLOCK, Error::LockViolation},
    {ENOTSUP, Error::NotSupported},
    {ENOSYS, Error::NotSupported},
    {ENOTTY, Error::NotSupported},
    {ENODEV, Error::DevNotExist},
    {ENXIO, Error::DevNotExist},
    {EEXIST, Error::AlreadyExists},
    {EINVAL, Error::InvalidParameter},
    {EFAULT, Error::InvalidParameter},
    {EOVERFLOW, Error::InvalidParameter},
    {EFBIG, Error::DiskFull},
    {EPIPE, Error::BrokenPipe},
    {ENOSPC, Error::DiskFull},
    {EDQUOT, Error::DiskFull},
    {ENOTEMPTY, Error::DirNotEmpty},
    {ENAMETOOLONG, Error::FilenameTooLong},
    {EIO, Error::IoDevice},
    {ETIMEDOUT, Error::Timeout},
};

// Trailing slashes go first, so that the last name is what gets cut off: "/a/b/" becomes "/a/b",
// and "/a" is looked up. stat follows links, so a link to a folder counts as an existing parent.
bool parentExists(const char* path) {
    std::string p(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return true;  // relative name: the current folder
    // With the slash at position 0 the substr would be empty, so the root is named outright.
    const std::string parent = slash == 0 ? "/" : p.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Texts for the codes the platform produces, in the errno wording of this system.
struct TextRow {
    WinError code;
    int err;
};
constexpr TextRow kTextTable[] = {
    {Error::InvalidFunction, ENOSYS}, {Error::FileNotFound, ENOENT},
    {Error::PathNotFound, ENOENT},    {Error::TooManyOpenFiles, EMFILE},
    {Error::AccessDenied, EACCES},    {Error::InvalidHandle, EBADF},
    {Error::NotEnoughMemory, ENOMEM}, {Error::NotReady, ENOMEDIUM},
    {Error::SharingViolation, EBUSY}, {Error::LockViolation, EWOULDBLOCK},
    {Error::NotSupported, ENOTSUP},   {Error::DevNotExist, ENODEV},
    {Error::FileExists, EEXIST},      {Error::InvalidParameter, EINVAL},
    {Error::BrokenPipe, EPIPE},       {Error::DiskFull, ENOSPC},
    {Error::DirNotEmpty, ENOTEMPTY},  {Error::Busy, EBUSY},
    {Error::GenFailure, EIO},
    {Error::AlreadyExists, EEXIST},   {Error::FilenameTooLong, ENAMETOOLONG},
    {Error::IoDevice, EIO},           {Error::Timeout, ETIMEDOUT},
};

}  // namespace

WinError getLastError() { return t_lastError; }

void setLastError(WinError code) { t_lastError = code; }

// Without a path, ENOENT gives FileNotFound, as there is no folder to look up. `err` is a copy, so
// the stat in parentExists may change errno without affecting the result.
WinError fromErrno(int err, const char* path) {
    if (err == ENOENT)
        return (path && !parentExists(path)) ? Error::PathNotFound : Error::FileNotFound;
    // EEXIST has to come out as AlreadyExists: renameToFreeName goes on to its next candidate on
    // that code alone and gives up on others.
    for (const auto& row : kErrnoTable)
        if (row.err == err) return row.code;
    return Error::GenFailure;
}

WinError setLastErrorFromErrno(int err, const char* path) {
    const WinError code = fromErrno(err, path);
    setLastError(code);
    return code;
}

namespace {

class SystemErrorTexts : public ErrorTexts {
public:
    std::string text(WinError code) override;
};

// Declared before the seam that is constructed with it: globals of one file are built in order and
// destroyed in reverse.
SystemErrorTexts g_systemTexts;
ServiceSeam<ErrorTexts> g_errorTexts(g_systemTexts);

}  // namespace

std::string errorText(WinError code) { return g_errorTexts.get().text(code); }

ErrorTexts* setErrorTexts(ErrorTexts* replacement) { return g_errorTexts.replace(replacement); }

std::string SystemErrorTexts::text(WinError code) {
    if (code == Error::Success) return "The operation completed successfully.";
    if (code == Error::NoMoreItems) return "No more data is available.";
    if (code == Error::NotSupportedOnStandardServer) return "Operation not supported";
    if (code == Error::HandleEof) return "Reached the end of the file.";
    if (code == Error::RegistryCorrupt) return "The registry file is damaged.";
    // Codes may share an errno and so a text, as FileExists and AlreadyExists do. A code found
    // neither above nor in the table gives an empty string.
    for (const auto& row : kTextTable)
        if (row.code == code) {
            // The GNU strerror_r returns the text's address and may leave `buf` unused, so its
            // result is what counts; it is copied into the string before `buf` goes away.
            char buf[256] = {};
            return ::strerror_r(row.err, buf, sizeof buf);
        }
    return {};
}

}  // namespace Platform
