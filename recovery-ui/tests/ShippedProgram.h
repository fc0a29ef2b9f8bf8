#pragma once
// The recovery program as built: its executable, definition and texts in the
// build folder, and copies of them into a test's folder.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/File.h"
#include "framework/Group.h"
#include "framework/OEMBlockStore.h"
#include "framework/Variant.h"
#include "discrec/Recorder.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ScratchFolder.h"

namespace ShippedProgram {

// Where a KX5 program test leaves the screenshot of `window`.
inline std::string screenshotPath(const std::string& window) {
    return std::string(KX_BUILD_DIR) + "/kx5-" + window + "-screenshot.png";
}

// The page the program showed last, from its debug log at `debugLog`; -1
// without one or before the first.
inline int lastPageShown(const std::string& debugLog) {
    if (debugLog.empty()) return -1;
    const std::string text = ScratchFolder::read(debugLog);
    const size_t at = text.rfind("Page shown: ");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 12);
}

inline std::filesystem::path folder() {
    return std::filesystem::path(KX_BUILD_DIR) / "apps" / "KX5";
}

// KX5.OEM and lng/ (and, with `executable`, the program itself) into `target`.
inline void copyTo(const std::filesystem::path& target, bool executable) {
    namespace fs = std::filesystem;
    fs::create_directories(target / "lng");
    fs::copy_file(folder() / "KX5.OEM", target / "KX5.OEM", fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(folder() / "lng"))
        fs::copy_file(entry.path(), target / "lng" / entry.path().filename(), fs::copy_options::overwrite_existing);
    if (executable) fs::copy_file(folder() / "KX5", target / "KX5", fs::copy_options::overwrite_existing);
}

// Sets one value of the copied definition in `target`; false when the file
// cannot be read or written or has no such value.
inline bool setDefinitionValue(const std::filesystem::path& target, const std::string& path, const Variant& value) {
    OEMBlockStore definition;
    {
        Files::File in((target / "KX5.OEM").string());
        if (!in.open(false) || !definition.read(in)) return false;
    }
    if (!definition.getRoot().hasValue(path)) return false;
    definition.getRoot().getValue(path).getVariant() = value;
    Files::File out((target / "KX5.OEM").string());
    return out.create(false) && definition.write(out);
}

// Waits for the started program's main window, first answering the notice a
// build without disc recording shows; the window's id, empty when either
// does not come.
inline std::string waitForMainWindow(GuiProgram& program) {
    if (!DiscRec::isRecordingSupported()) {
        const std::string notice = program.waitForWindow("^Disc recording$");
        if (notice.empty()) return std::string();
        program.key(notice, "Escape");
        if (!program.waitForWindowGone("^Disc recording$")) return std::string();
    }
    return program.waitForWindow("^KX5 File Recovery$");
}

}  // namespace ShippedProgram
