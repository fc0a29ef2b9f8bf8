/*
 * Gives each ContentAnalyzer its own ContentAnalyzerImpl, made on construction and ended, then
 * freed, on destruction.
 */
#include "recognition/ContentAnalyzer.h"

namespace ContentRecognition {

ResultCode createContentAnalyzer(std::unique_ptr<ContentAnalyzerImpl>& analyzer) {
    analyzer = std::make_unique<ContentAnalyzerImpl>();
    return resOK;
}

void destroyContentAnalyzer(std::unique_ptr<ContentAnalyzerImpl>& analyzer) {
    if (!analyzer) return;
    // Stops proofs still running, so results already handed out become ready; with no scan begun
    // it changes nothing.
    analyzer->end();
    analyzer.reset();
}

ContentAnalyzer::ContentAnalyzer() { createContentAnalyzer(m_impl); }

ContentAnalyzer::~ContentAnalyzer() { destroyContentAnalyzer(m_impl); }

}  // namespace ContentRecognition
