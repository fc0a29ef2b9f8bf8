/*
 * Recognises commands typed as one or more key strokes in a row. Each sequence counts the strokes
 * matched so far, and a key press moves all of them on independently, so one press can complete
 * several commands.
 */
#include "gui/KeySequences.h"

#include <algorithm>

#include <wx/defs.h>

namespace Application {

namespace {

bool isModifierKey(int keyCode) {
    switch (keyCode) {
        case WXK_SHIFT:
        case WXK_ALT:
        case WXK_CONTROL:
        case WXK_MENU:
        case WXK_WINDOWS_LEFT:
        case WXK_WINDOWS_RIGHT:
        case WXK_WINDOWS_MENU:
            return true;
        default:
            return false;
    }
}

}  // namespace

void KeySequences::add(const std::string& command, std::vector<Stroke> strokes) {
    auto found = std::find_if(m_sequences.begin(), m_sequences.end(),
                              [&command](const Sequence& sequence) { return sequence.command == command; });
    // An empty list removes the command. No sequence is thus ever stored without strokes, which
    // advance relies on when it indexes them.
    if (strokes.empty()) {
        if (found != m_sequences.end()) m_sequences.erase(found);
        return;
    }
    if (found == m_sequences.end()) found = m_sequences.insert(m_sequences.end(), Sequence{command, {}, 0});
    found->strokes = std::move(strokes);
    found->matched = 0;
}

std::vector<std::string> KeySequences::advance(int modifiers, int keyCode) {
    std::vector<std::string> completed;
    // Pressing Ctrl for the next stroke is a key event too and would otherwise reset the progress.
    if (isModifierKey(keyCode)) return completed;
    const auto follows = [modifiers, keyCode](const Stroke& stroke) {
        return stroke.modifiers == modifiers && stroke.keyCode == keyCode;
    };
    for (Sequence& sequence : m_sequences) {
        if (!follows(sequence.strokes[sequence.matched])) {
            sequence.matched = 0;
            // The key that breaks a sequence may begin it anew: for A, B the input A, A, B still
            // completes.
            if (!follows(sequence.strokes[0])) continue;
        }
        if (++sequence.matched == sequence.strokes.size()) {
            sequence.matched = 0;
            completed.push_back(sequence.command);
        }
    }
    return completed;
}

}  // namespace Application
