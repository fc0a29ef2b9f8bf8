#pragma once
// Runs a whole content scan over a view, as the engine drives it, and returns
// every result in the order the analyzer handed them out. A failing step is
// reported and ends the scan.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fileinf/DataView.h"
#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentAnalyzerImpl.h"

namespace RecognitionTest {

inline std::vector<ContentRecognition::ContentAnalysisResult> scanMedium(
    ContentRecognition::ContentAnalyzerImpl& analyzer, Utils::DataView& view, uint32_t firstPosition = 0,
    uint32_t lastPosition = 1) {
    std::vector<ContentRecognition::ContentAnalysisResult> found;
    EXPECT_EQ(analyzer.begin(&view, view.getBlockCount(), firstPosition, lastPosition), resOK);
    while (!analyzer.isFinished()) {
        const ResultCode code = analyzer.step();
        EXPECT_EQ(code, resOK);
        if (code != resOK) break;
        ContentRecognition::ContentAnalysisResult result;
        while (analyzer.popResult(result)) found.push_back(result);
    }
    EXPECT_EQ(analyzer.end(), resOK);
    return found;
}

// The same with an analyzer of its own, whose finds may or may not overlap.
inline std::vector<ContentRecognition::ContentAnalysisResult> scanMedium(Utils::DataView& view, bool overlapping) {
    ContentRecognition::ContentAnalyzerImpl analyzer;
    EXPECT_EQ(analyzer.setOverlapping(overlapping), resOK);
    return scanMedium(analyzer, view);
}

}  // namespace RecognitionTest
