#pragma once
// Whether recovered files can be saved in a folder, asked before the folder is
// taken and before a save run starts, so that a folder nothing can be written
// to is refused with its reason instead of failing every file.
#include <string>

#include "framework/ResultCode.h"
#include "platform/LastError.h"

namespace KXApp {

// Makes `folder` when it is missing, then creates a probe file of a name no
// other file has in it and removes it again (no file already there is touched).
// resOK when that worked; else why not (resAccessDenied, resReadOnly,
// resOutOfSpace, ...). An empty path is resInvalidParameter; a folder reached
// through another user's link in a shared folder is resAccessDenied.
ResultCode checkSaveFolder(const std::string& folder);

// Why no file could be made in `folder` when making one failed with `error`,
// in the words a person reads: resReadOnly (a read-only volume),
// resOutOfSpace, resNameTooLong, else resAccessDenied (/proc answers "not
// found" for a name it will not make).
ResultCode whyNoFileCanBeMade(const std::string& folder, Platform::WinError error);

}  // namespace KXApp
