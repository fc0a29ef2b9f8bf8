#pragma once
// Where a folder chooser opens: a chooser given a folder that is not there
// (a save folder not made yet) opens on its recent files instead, where a
// typed path cannot be chosen.
#include <string>

namespace KXUI {

// `folder` when it is a folder; else its nearest parent that is one; empty
// when none is (a relative path without one).
std::string chooserStartFolder(const std::string& folder);

}  // namespace KXUI
