#include "recovery-ui/BurnWindowRules.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "discrec/BurnController.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"

namespace KXUI {

namespace fs = std::filesystem;

namespace {
bool isInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}
}  // namespace

std::deque<PendingFile> collectBurnFiles(const std::vector<std::string>& savedPaths, const std::string& scanFolder) {
    std::deque<PendingFile> files;
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(scanFolder, error);
    if (error || scanFolder.empty()) return files;
    std::set<fs::path> seen;
    for (const std::string& saved : savedPaths) {
        const fs::path path = fs::weakly_canonical(saved, error);
        if (error || !isInside(path, folder) || !seen.insert(path).second) continue;
        if (!fs::is_regular_file(path, error)) continue;
        const uintmax_t size = fs::file_size(path, error);
        if (error) continue;
        files.push_back(PendingFile{path.string(), uint64_t(size), false});
    }
    return files;
}

std::deque<PendingFile> collectBurnFiles(KXApp::ScanResult& results, const std::string& scanFolder) {
    std::vector<std::string> saved;
    for (size_t i = 0; i < results.getItemCount(); ++i) {
        const ScanResultItem* item = results.getItem(i);
        if (item != nullptr && item->getSaveResult() == resOK) saved.push_back(item->getWorkFilePath());
    }
    return collectBurnFiles(saved, scanFolder);
}

uint64_t remainingDiscs(uint64_t pendingBytes, uint64_t discBytes) {
    return (pendingBytes + discBytes - 1) / discBytes;
}

Translation::Variables makeBurnVariables(const BurnController& controller) {
    Translation::Variables variables;
    Translation::setVariableResultCode(variables, "ErrorCode", controller.getErrorCode());
    Translation::setVariableValue(variables, "TotalSize", controller.getTotalSize());
    Translation::setVariableValue(variables, "PendingSize", controller.getPendingSize());
    Translation::setVariableValue(variables, "CompletedSize", controller.getCompletedSize());
    Translation::setVariableValue(variables, "TotalCount", controller.getTotalCount());
    Translation::setVariableValue(variables, "PendingCount", controller.getPendingCount());
    Translation::setVariableValue(variables, "CompletedCount", controller.getCompletedCount());
    Translation::setVariableValue(variables, "ConsumedCD", controller.getConsumedCD());
    Translation::setVariableValue(variables, "ConsumedDVD", controller.getConsumedDVD());
    Translation::setVariableValue(variables, "RemainingCD", remainingDiscs(controller.getPendingSize(), kCDBytes));
    Translation::setVariableValue(variables, "RemainingDVD", remainingDiscs(controller.getPendingSize(), kDVDBytes));
    return variables;
}

BurnControls burnControls(bool hasController, BurnState state, bool cancelRequested, int selectedRows) {
    const bool idle = hasController && state == bsIdle;
    const bool busy = hasController && !canCloseBurn(state);
    BurnControls controls;
    controls.start = idle && selectedRows == 1;
    controls.cancel = busy ? !cancelRequested : idle;
    controls.grid = !busy;
    return controls;
}

bool canCloseBurn(BurnState state) {
    return state == bsIdle || state == bsCompletedOK || state == bsFailed;
}

}  // namespace KXUI
