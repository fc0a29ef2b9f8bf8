#include "diagnosticsapp/OperationStatusText.h"

#include "diagnosticsops/Operation.h"
#include "framework/Controller.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"

std::string operationStatusTextId(int32_t kind, const OperationStatus& status, int32_t notRunCause) {
    switch (status.state) {
    case osRunning: return "OperationList.StatusRunning";
    case osCompleted: return kind == okRepairFormat ? "OperationList.StatusDoneFormat"
                             : kind == okRepairBackup ? "OperationList.StatusDoneBackup"
                                                      : "OperationList.StatusDone";
    case osNotRun: return notRunCause < 0 ? "OperationList.StatusNotRunCancelled" : "OperationList.StatusNotRun";
    case osFailed:
        if (status.result != resCancelled) return "OperationList.StatusFailed";
        if (kind == okRepairWipe) return "OperationList.StatusCancelledWipe";
        if (kind == okRepairRestore) return "OperationList.StatusCancelledRestore";
        if (kind == okRepairFormat) return "OperationList.StatusCancelledFormat";
        if (kind == okRepairBackup) return "OperationList.StatusCancelledBackup";
        return Operation::isWriteKind(kind) ? "OperationList.StatusCancelledWrite" : "OperationList.StatusCancelled";
    default: return "OperationList.StatusOther";
    }
}

void exportOperationStatusText(Application::Controller& controller, Operation& operation,
                               Translation::Variables& variables) {
    const OperationStatus status = operation.getStatus();
    Translation::setVariable("OperationStatusResultText", variables, controller.getResultText(status.result));
    const std::string id = operationStatusTextId(operation.getKind(), status, operation.getNotRunCause());
    Translation::setVariable("OperationStatusText", variables, Utils::toUTF8(controller.translate(id, variables)));
}
