#pragma once
// The status line a person reads for an operation: the text chosen from its
// kind, state, result and the cause of a Not run, never a result code's name.
// The main window's list and the report show the same line.
#include <cstdint>
#include <string>

#include "diagnosticsops/OperationStatus.h"

class Operation;
namespace Application {
class Controller;
}
namespace Translation {
class Variables;
}

// The text ID of the line ("OperationList.StatusFailed", ...).
std::string operationStatusTextId(int32_t kind, const OperationStatus& status, int32_t notRunCause);

// Adds "OperationStatusResultText" (the readable result) and
// "OperationStatusText" (the line). `variables` already hold the operation's
// properties and status, which the line's text uses.
void exportOperationStatusText(Application::Controller& controller, Operation& operation,
                               Translation::Variables& variables);
