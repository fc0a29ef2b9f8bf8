#pragma once
// The Completed page's and the burn window's words about where the saved finds
// are now, and the page's choice of the folder to open. UI thread only.
#include <cstdint>
#include <string>
#include <utility>

#include "framework/TranslationVariables.h"
#include "recovery-app/SavedFinds.h"

namespace Application {
class Controller;
}

namespace KXUI {

class SavedFindsText {
public:
    SavedFindsText(Application::Controller& texts, KXApp::SavedFinds finds)
        : m_texts(texts), m_finds(std::move(finds)) {}

    // The count variables of a text about `saved` files of which `damaged`
    // (damaged) and `unchecked` (their end not proven) were saved under
    // their partial names: FilesSaved, FilesWhole, FilesDamaged and
    // FilesUnchecked (the texts tell them apart through
    // "Generic.SavedWholeAndDamaged").
    static void assignSavedCounts(Translation::Variables& variables, uint32_t saved, uint32_t damaged,
                                  uint32_t unchecked = 0);

    const KXApp::SavedFinds& finds() const { return m_finds; }
    // One line per folder: its path and how many finds it holds now, and
    // where the finds no longer there went. A single folder holding every
    // find it took is its path alone.
    std::string foldersText() const;
    // The lines of the folders some finds are missing from; empty when none is.
    std::string missingText() const;

    // The first folder that is there and holds finds: its path, with `why`
    // empty. Otherwise an empty path and `why` says, in words, why no folder
    // is opened (moved or deleted, replaced by a link).
    std::string folderToOpen(std::string& why) const;

private:
    std::string folderLine(const KXApp::SavedFolder& folder) const;
    std::string text(const std::string& key, const KXApp::SavedFolder& folder) const;

    Application::Controller& m_texts;
    KXApp::SavedFinds m_finds;
};

}  // namespace KXUI
