#pragma once
// A program test's own card among those other tests attach and detach
// meanwhile. The program's debug log names the rows of every device list it
// shows ("Devices listed: disk /dev/loop0, disk /dev/loop3, volume ...") and
// the device of every wizard it opens: the test finds its card's row in the
// list that its Rescan made, and tells whether the wizard opened on that card
// before anything is queued; a wizard on another card is cancelled and the
// card looked for again.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RegistryFile.h"
#include "platform/RegistryKey.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace OwnCardRow {

// Turns the program's debug log on, into `file`, in the user settings of the
// test's environment (a ProgramEnvironment made before); false when they could
// not be written.
inline bool enableDebugLog(const std::string& file) {
    Platform::RegistryKey key;
    key.setValue("DebugLog", Platform::RegistryType::Dword, std::string("\x01\0\0\0", 4));
    key.setValue("DebugLogFile", Platform::RegistryType::String, file + std::string(1, '\0'));
    return Platform::RegistryFile(Platform::RegistryRoot::CurrentUser, "Software\\Maker\\QZM").save(key);
}

// The rest of the line after the last `mark` in the debug log, and how many
// lines hold it.
inline std::string lastAfter(const std::string& debugLog, const std::string& mark, size_t* count = nullptr) {
    const std::string text = ScratchFolder::read(debugLog);
    if (count) {
        *count = 0;
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++*count;
    }
    const size_t at = text.rfind(mark);
    if (at == std::string::npos) return {};
    const size_t start = at + mark.size();
    return text.substr(start, text.find('\n', start) - start);
}

// The device of the last wizard the program opened; empty before the first.
inline std::string lastWizardDevice(const std::string& debugLog) { return lastAfter(debugLog, " wizard for "); }

// Waits until the program's debug log names a device list it showed (its
// first comes once the main window has shown); false after `timeoutMs`.
inline bool waitForDeviceList(const std::string& debugLog, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
        size_t lists = 0;
        lastAfter(debugLog, "Devices listed: ", &lists);
        if (lists > 0) return true;
        GuiProgram::pause(100);
    }
    return false;
}

// The device list's first row, in the main window, and the rows' height.
constexpr int kFirstRowTop = 84;
constexpr int kRowHeight = 58;

// The main window's bar buttons, by their x.
constexpr int kDiagnostics = 42 + 84 * 1, kBenchmark = 42 + 84 * 2, kRepair = 42 + 84 * 3, kRescan = 42 + 84 * 5;

// Presses Rescan; the rows of the list it made ("disk /dev/loop3", ...), empty
// when none came. A press that made no list within 20 s (lost while the
// desktop was busy) is pressed again, twice at most.
inline std::vector<std::string> rescan(GuiProgram& program, const std::string& main, const std::string& debugLog) {
    const std::string mark = "Devices listed: ";
    size_t before = 0;
    lastAfter(debugLog, mark, &before);
    for (int waited = 0; waited < 60000; waited += 100) {
        if (waited % 20000 == 0) program.click(main, kRescan, 27);
        size_t now = 0;
        const std::string listed = lastAfter(debugLog, mark, &now);
        if (now > before) {
            std::vector<std::string> rows;
            std::istringstream in(listed);
            for (std::string row; std::getline(in >> std::ws, row, ',');) rows.push_back(row);
            return rows;
        }
        GuiProgram::pause(100);
    }
    return {};
}

// Rescans and selects the row of the disk `node` (of the volume with `kind`
// "volume"): a click on it or, where it
// lies below the list's view (which ends 240 pixels above the window's
// bottom), by keys; false when it is not listed.
inline bool select(GuiProgram& program, const std::string& main, const std::string& node, const std::string& debugLog,
                   const std::string& kind = "disk") {
    // A card attached a moment ago may come in a later list.
    std::vector<std::string> rows;
    auto found = rows.end();
    for (int scan = 0; scan < 3 && found == rows.end(); ++scan) {
        rows = rescan(program, main, debugLog);
        found = std::find(rows.begin(), rows.end(), kind + " " + node);
    }
    if (found == rows.end()) return false;
    const int index = static_cast<int>(found - rows.begin());
    const int y = kFirstRowTop + index * kRowHeight + kRowHeight / 2;
    if (y <= program.geometry(main).height - 240) {
        program.click(main, 150, y);
    } else {
        // The list takes the keys; Ctrl+Home goes to its first row, Down on
        // (the list scrolls along) and Shift+Space selects the row there.
        program.click(main, 150, kFirstRowTop + kRowHeight / 2);
        GuiProgram::pause(300);
        std::string keys = "ctrl+Home";
        for (int down = 0; down < index; ++down) keys += " Down";
        program.key(main, keys + " shift+space");
    }
    GuiProgram::pause(500);
    return true;
}

// Opens the wizard of the bar button at `buttonX`, titled `title`, on the card
// `node` (of the volume, with `kind` "volume"): its window once the debug log names `node` as its device; empty when
// it never opened on that card.
inline std::string openWizard(GuiProgram& program, const std::string& main, const std::string& node, int buttonX,
                              const std::string& title, const std::string& debugLog, const std::string& kind = "disk") {
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!select(program, main, node, debugLog, kind)) continue;
        program.click(main, buttonX, 27);
        const std::string wizard = program.waitForWindow(title, 10000);
        if (wizard.empty()) continue;
        if (lastWizardDevice(debugLog) == node) return wizard;
        // Another card's: Cancel, at the wizard's bottom right.
        const GuiProgram::Geometry box = program.geometry(wizard);
        program.click(wizard, box.width - 64, box.height - 24);
        program.waitForWindowIdGone(wizard);
    }
    return {};
}

// What a fixture of a test over its own card holds: the card (attached by the
// test), the program's environment and debug log, and the program (started by
// the test) with its main window.
struct Program {
    ScratchFolder scratch;
    const std::string debugLog = scratch / "qzm-debug.log";
    std::unique_ptr<LoopDevice> card;
    ProgramEnvironment environment;
    GuiProgram program{KX_QZM_EXECUTABLE, environment.folder() / "qzm.log"};
    std::string main;
};

}  // namespace OwnCardRow
