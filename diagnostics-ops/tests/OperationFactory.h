/*
 * Turns an operation kind into a newly built pattern operation for one device, so a test can pick
 * among the diagnostic and benchmark reads and writes with a number and an identifier.
 */
#pragma once
// Creates the operation of a kind, as the wizards will.
#include <memory>
#include <string>

#include "diagnosticsops/OperationPatterns.h"

// The caller owns the result. The device is passed on as an identifier string and is not looked up
// here, so a test can ask for one that no finder lists.
inline std::unique_ptr<OperationPatternIO> makePatternOperation(int32_t kind, const std::string& device) {
    switch (kind) {
    case okDiagnosticSequentialRead: return std::make_unique<OperationDiagnosticSequentialRead>(device);
    case okDiagnosticRandomRead: return std::make_unique<OperationDiagnosticRandomRead>(device);
    case okDiagnosticButterflyRead: return std::make_unique<OperationDiagnosticButterflyRead>(device);
    case okDiagnosticSequentialWrite: return std::make_unique<OperationDiagnosticSequentialWrite>(device);
    case okDiagnosticRandomWrite: return std::make_unique<OperationDiagnosticRandomWrite>(device);
    case okDiagnosticButterflyWrite: return std::make_unique<OperationDiagnosticButterflyWrite>(device);
    case okBenchmarkSequentialRead: return std::make_unique<OperationBenchmarkSequentialRead>(device);
    case okBenchmarkRandomRead: return std::make_unique<OperationBenchmarkRandomRead>(device);
    case okBenchmarkButterflyRead: return std::make_unique<OperationBenchmarkButterflyRead>(device);
    case okBenchmarkSequentialWrite: return std::make_unique<OperationBenchmarkSequentialWrite>(device);
    case okBenchmarkRandomWrite: return std::make_unique<OperationBenchmarkRandomWrite>(device);
    case okBenchmarkButterflyWrite: return std::make_unique<OperationBenchmarkButterflyWrite>(device);
    // Kinds without a case above, such as okRepairBackup, give null, so the caller must pass a
    // listed kind or test the result.
    default: return nullptr;
    }
}
