#pragma once
// Whether discs can be recorded on this machine. The disc-recording library
// answers once it offers the question; until then the answer is no, and the
// main window says so once per run. Tests and that library replace the answer.
#include <functional>

namespace KXUI {

bool isRecordingSupported();
// Replaces the question (empty: the built-in answer); returns the previous one.
std::function<bool()> setRecordingSupportQuery(std::function<bool()> query);

}  // namespace KXUI
