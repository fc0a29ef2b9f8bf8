/*
 * Checks what an operation tells about itself before any manager or device is involved: its names,
 * its id, the variables it exports and its timer. Kind and state numbers go through static
 * lookups, while an operation's settings and its status reach a Translation::Variables by two
 * separate calls, exportProperties and exportOperationStatus. Ids come from a counter shared by
 * the operation classes, so the id test compares two operations made one after the other instead
 * of expecting a fixed number.
 */
#include "diagnosticsops/Operation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "diagnosticsops/OperationPatterns.h"
#include "framework/TranslationVariables.h"

namespace {

// The kind numbers are spelled out instead of using the enumerators, so renumbering a kind fails
// here. Numbers outside 0 to 15 have empty names yet count as writing, so an unknown kind is
// treated as one that changes the card. RepairBackup does not count as writing, because it only
// reads the card.
TEST(Operation, KindTable) {
    struct Case { int32_t kind; const char* name; const char* category; bool writes; };
    const Case cases[] = {
        {0, "DiagnosticSequentialRead", "Diagnostic", false}, {1, "DiagnosticRandomRead", "Diagnostic", false},
        {2, "DiagnosticButterflyRead", "Diagnostic", false}, {3, "DiagnosticSequentialWrite", "Diagnostic", true},
        {4, "DiagnosticRandomWrite", "Diagnostic", true},    {5, "DiagnosticButterflyWrite", "Diagnostic", true},
        {6, "BenchmarkSequentialRead", "Benchmark", false},  {7, "BenchmarkRandomRead", "Benchmark", false},
        {8, "BenchmarkButterflyRead", "Benchmark", false},   {9, "BenchmarkSequentialWrite", "Benchmark", true},
        {10, "BenchmarkRandomWrite", "Benchmark", true},     {11, "BenchmarkButterflyWrite", "Benchmark", true},
        {12, "RepairBackup", "Repair", false},               {13, "RepairWipe", "Repair", true},
        {14, "RepairFormat", "Repair", true},                {15, "RepairRestore", "Repair", true},
        {16, "", "", true},                                  {-1, "", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Operation::getKindName(c.kind), c.name) << c.kind;
        EXPECT_EQ(Operation::getCategoryName(c.kind), c.category) << c.kind;
        EXPECT_EQ(Operation::isWriteKind(c.kind), c.writes) << c.kind;
    }
    // State names run from 0 to 6; 7 is the first number past them and gives an empty string.
    EXPECT_EQ(Operation::getStateName(0), "Pending");
    EXPECT_EQ(Operation::getStateName(5), "Failed");
    EXPECT_EQ(Operation::getStateName(6), "NotRun");
    EXPECT_EQ(Operation::getStateName(7), "");
}

TEST(Operation, IdsCountUpAndAreNeverReused) {
    auto first = std::make_unique<OperationDiagnosticSequentialRead>("PD:a");
    // Skips the two letters "ID"; stoi reads the zero-padded rest as decimal, so "ID00012" gives
    // 12.
    const int number = std::stoi(first->getId().substr(2));
    EXPECT_EQ(first->getId().size(), 7u);
    // The first operation must be gone before the second is made, or a reused number would go
    // unnoticed.
    first.reset();
    OperationBenchmarkRandomWrite second("PD:a");
    char expected[16];
    std::snprintf(expected, sizeof expected, "ID%05i", number + 1);
    EXPECT_EQ(second.getId(), expected);
}

TEST(Operation, NewOperationExportsPendingAndZeroes) {
    OperationDiagnosticButterflyWrite operation("PD:x");
    Translation::Variables variables;
    operation.exportProperties(variables);
    // The status variables are not part of exportProperties, so the last three expected rows need
    // this call.
    exportOperationStatus(operation.getStatus(), variables);
    const std::pair<const char*, const char*> expected[] = {
        {"OperationName", "DiagnosticButterflyWrite"}, {"OperationIOType", "Write"},
        {"OperationCategory", "Diagnostic"},          {"OperationPassCount", "1"},
        {"OperationBlockCount", "0"},                 {"OperationBlocksPerOperation", "1"},
        {"OperationStartPositionPercent", "0"},       {"OperationMaxMB", "0"},
        {"OperationMaxTime", "0"},                    {"OperationStatusState", "Pending"},
        {"OperationStatusResult", "resOK"},           {"OperationStatusProgressPercent", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(variables.get(name), value) << name;
}

// The percentage is rounded, 0.999 giving 100 and 0.994 giving 99, while times are cut off:
// 1999999 microseconds are 1999 ms and 1 s, not 2.
TEST(Operation, StatusVariablesRoundAndDivide) {
    struct Case { float progress; uint64_t elapsed; const char* percent; const char* ms; const char* seconds; };
    const Case cases[] = {
        {0.999f, 1999999, "100", "1999", "1"},
        {0.994f, 2000000, "99", "2000", "2"},
        {1.0f, 0, "100", "0", "0"},
    };
    for (const Case& c : cases) {
        OperationStatus status;
        status.progress = c.progress;
        status.elapsed = c.elapsed;
        // 9 is no known state, so the state variable must come out empty while the result is still
        // named.
        status.state = static_cast<OperationState>(9);
        status.result = resCancelled;
        Translation::Variables variables;
        exportOperationStatus(status, variables);
        EXPECT_EQ(variables.get("OperationStatusProgressPercent"), c.percent) << c.progress;
        EXPECT_EQ(variables.get("OperationStatusMSElapsed"), c.ms);
        EXPECT_EQ(variables.get("OperationStatusSecondsElapsed"), c.seconds);
        EXPECT_EQ(variables.get("OperationStatusState"), "");
        EXPECT_EQ(variables.get("OperationStatusResult"), "resCancelled");
    }
}

TEST(Operation, ExportKeepsEarlierValues) {
    OperationBenchmarkSequentialRead operation("PD:x");
    operation.setStartPositionPercent(25);
    operation.setMaxMB(64);
    Translation::Variables variables;
    // A name already present wins over the operation's own value, so whoever fills the variables
    // first decides; names not yet there are still added.
    variables.insert("OperationName", "earlier");
    operation.exportProperties(variables);
    EXPECT_EQ(variables.get("OperationName"), "earlier");
    EXPECT_EQ(variables.get("OperationStartPositionPercent"), "25");
    EXPECT_EQ(variables.get("OperationMaxMB"), "64");
}

TEST(Operation, TimingCountsOnlyClosedAndOpenStretches) {
    OperationDiagnosticSequentialRead operation("PD:x");
    EXPECT_EQ(operation.getElapsedMicroseconds(), 0u);
    operation.startTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Read while the timer runs, so the open stretch must count. There is only a lower bound,
    // since a sleep may last longer than asked.
    EXPECT_GE(operation.getElapsedMicroseconds(), 20000u);
    operation.stopTiming();
    const uint64_t closed = operation.getElapsedMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Exact equality holds because the second sleep falls outside any stretch.
    EXPECT_EQ(operation.getElapsedMicroseconds(), closed);
}

}  // namespace
