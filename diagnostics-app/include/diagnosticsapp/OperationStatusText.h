#pragma once
// The status line a person reads for an operation: the text chosen from its
// kind, state, result and the cause of a Not run, never a result code's name.
// The main window's list and the report show the same line.
#include <cstdint>
#include <string>

#include "diagnosticsops/OperationStatus.h"

class Operation;
class QZMController;
namespace Application {
class Controller;
}
namespace Translation {
class Variables;
}

// The text ID of the line ("OperationList.StatusFailed", ...). `properties`
// (the operation's, may be null) tell a failure that is not the card's: a
// file-system maker that did not format ("OperationToolExitCode"), a restore
// image that no longer fits the card ("OperationImageSize"), a restore image
// that could not be read midway ("OperationImageReadOffset").
std::string operationStatusTextId(int32_t kind, const OperationStatus& status, int32_t notRunCause,
                                  const Translation::Variables* properties = nullptr);

// Adds "OperationStatusResultText" (the readable result) and
// "OperationStatusText" (the line). `variables` already hold the operation's
// properties and status, which the line's text uses.
void exportOperationStatusText(Application::Controller& controller, Operation& operation,
                               Translation::Variables& variables);

// The text ID of the row's header: "OperationList.Header" while the card the
// operation was queued for is attached (listed, or only left out of the lists
// by the options), "OperationList.HeaderAnotherCard" while another card is
// attached under its identifier, "OperationList.HeaderNoFileSystem" for a
// volume that was its whole disk, now attached with no volume found on it,
// "OperationList.HeaderVolumeGone" for a volume that is gone from a disk still
// attached, "OperationList.HeaderRemoved" otherwise.
std::string operationHeaderTextId(QZMController& controller, const Operation& operation);
