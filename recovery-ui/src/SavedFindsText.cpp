/*
 * Turns the record of where saved files went into translated lines for the pages. The private
 * helper fills one set of variables per folder, a folder's state picks the text key, and the
 * public texts join such lines with newlines. The folder to open is chosen from the same record,
 * with a reason given back when there is none.
 */
#include "recovery-ui/SavedFindsText.h"

#include <algorithm>

#include "framework/Controller.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"

namespace KXUI {

using KXApp::SavedFolder;

void SavedFindsText::assignSavedCounts(Translation::Variables& variables, uint32_t saved, uint32_t damaged,
                                       uint32_t unchecked) {
    variables.assign("FilesSaved", std::to_string(saved));
    // Both figures are unsigned, so the subtrahend is capped at the saved count: 10 saved with 3
    // damaged and 2 unchecked give 5 whole, while 4 saved with 5 doubtful give 0 instead of
    // wrapping round.
    variables.assign("FilesWhole", std::to_string(saved - std::min(saved, damaged + unchecked)));
    variables.assign("FilesDamaged", std::to_string(damaged));
    variables.assign("FilesUnchecked", std::to_string(unchecked));
}

std::string SavedFindsText::text(const std::string& key, const SavedFolder& folder) const {
    Translation::Variables variables;
    variables.assign("Folder", folder.path);
    variables.assign("Count", std::to_string(folder.files.size()));
    variables.assign("Missing", std::to_string(folder.missing()));
    variables.assign("Saved", std::to_string(folder.saved));
    return Utils::toUTF8(m_texts.translate(key, variables));
}

std::string SavedFindsText::folderLine(const SavedFolder& folder) const {
    switch (folder.state) {
    case SavedFolder::State::gone: return text("SavedFolder.Gone", folder);
    case SavedFolder::State::notOurs: return text("SavedFolder.NotOurs", folder);
    case SavedFolder::State::here: break;
    }
    return text(folder.missing() == 0 ? "SavedFolder.Here" : "SavedFolder.PartlyHere", folder);
}

std::string SavedFindsText::foldersText() const {
    const auto& folders = m_finds.folders;
    // The usual case, one folder with nothing missing, shows the bare path without a sentence
    // around it.
    if (folders.size() == 1 && folders[0].state == SavedFolder::State::here && folders[0].missing() == 0)
        return folders[0].path;
    std::string lines;
    for (const SavedFolder& folder : folders) lines += (lines.empty() ? "" : "\n") + folderLine(folder);
    return lines;
}

std::string SavedFindsText::missingText() const {
    std::string lines;
    for (const SavedFolder& folder : m_finds.folders)
        if (folder.missing() > 0) lines += (lines.empty() ? "" : "\n") + folderLine(folder);
    return lines;
}

std::string SavedFindsText::folderToOpen(std::string& why) const {
    // Cleared first, so a reason left from an earlier call never accompanies a found folder.
    why.clear();
    for (const SavedFolder& folder : m_finds.folders)
        if (folder.state == SavedFolder::State::here && !folder.files.empty()) return folder.path;
    // None holds a find: the first folder's fate is told.
    for (const SavedFolder& folder : m_finds.folders) {
        if (folder.state == SavedFolder::State::gone) {
            why = text("PageCompleted.OpenGoneMessage", folder);
            return std::string();
        }
        if (folder.state == SavedFolder::State::notOurs) {
            why = text("PageCompleted.OpenNotOursMessage", folder);
            return std::string();
        }
    }
    // Reached when each folder is present but lists no files; with no folders at all the reason
    // stays empty.
    if (!m_finds.folders.empty()) why = text("PageCompleted.OpenEmptyMessage", m_finds.folders.front());
    return std::string();
}

}  // namespace KXUI
