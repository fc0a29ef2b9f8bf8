/*
 * Types keys into KeySequences one at a time and checks which commands advance() reports as
 * completed. The object remembers how far each sequence has got, so the order of calls matters and
 * every case starts from a new one. The tests cover matching with modifiers, restarting after a
 * wrong key, and replacing or removing a sequence by its command.
 */
#include "gui/KeySequences.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <string>
#include <vector>

namespace {

using Application::KeySequences;
using Strokes = std::vector<KeySequences::Stroke>;

struct Key {
    int modifiers;
    int keyCode;
};

// Ctrl+Shift+M, O, U: the sequence every case types against.
KeySequences mountSequence() {
    KeySequences sequences;
    sequences.add("Mount", {{wxMOD_CONTROL | wxMOD_SHIFT, 'M'}, {0, 'O'}, {0, 'U'}});
    return sequences;
}

// How many times the keys completed the sequence.
int completions(KeySequences& sequences, const std::vector<Key>& keys) {
    int count = 0;
    for (const Key& key : keys) {
        for (const std::string& command : sequences.advance(key.modifiers, key.keyCode)) {
            EXPECT_EQ(command, "Mount");
            ++count;
        }
    }
    return count;
}

}  // namespace

// Modifiers must match exactly, but pressing a modifier key by itself neither advances nor breaks
// a run. A wrong key drops the progress, yet it may itself be the first stroke: in M, M, O, U the
// second M breaks the run and starts the one that completes.
TEST(KeySequencesTest, CompletesOnlyOnTheWholeSequenceWithItsModifiers) {
    constexpr int cs = wxMOD_CONTROL | wxMOD_SHIFT;
    const struct {
        const char* name;
        std::vector<Key> keys;
        int expected;
    } cases[] = {
        {"exact", {{cs, 'M'}, {0, 'O'}, {0, 'U'}}, 1},
        {"modifier keys pressed on the way", {{0, WXK_CONTROL}, {wxMOD_CONTROL, WXK_SHIFT}, {cs, 'M'}, {0, WXK_SHIFT}, {0, 'O'}, {0, 'U'}}, 1},
        {"missing modifier", {{wxMOD_CONTROL, 'M'}, {0, 'O'}, {0, 'U'}}, 0},
        {"extra modifier", {{cs | wxMOD_ALT, 'M'}, {0, 'O'}, {0, 'U'}}, 0},
        {"a stray key starts it again", {{cs, 'M'}, {0, 'X'}, {0, 'O'}, {0, 'U'}}, 0},
        {"the first stroke restarts a broken run", {{cs, 'M'}, {cs, 'M'}, {0, 'O'}, {0, 'U'}}, 1},
        {"incomplete", {{cs, 'M'}, {0, 'O'}}, 0},
        {"twice in a row", {{cs, 'M'}, {0, 'O'}, {0, 'U'}, {cs, 'M'}, {0, 'O'}, {0, 'U'}}, 2},
        {"shift held on a later stroke", {{cs, 'M'}, {wxMOD_SHIFT, 'O'}, {0, 'U'}}, 0},
    };
    for (const auto& c : cases) {
        KeySequences sequences = mountSequence();
        EXPECT_EQ(completions(sequences, c.keys), c.expected) << c.name;
    }
}

TEST(KeySequencesTest, ReplacingOrRemovingByCommand) {
    KeySequences sequences = mountSequence();
    // Leaves the old sequence one stroke in, waiting for O.
    sequences.advance(wxMOD_CONTROL | wxMOD_SHIFT, 'M');
    // The replacement's progress starts again.
    sequences.add("Mount", {{0, WXK_F5}, {0, WXK_F5}});
    EXPECT_TRUE(sequences.advance(0, 'O').empty());
    EXPECT_TRUE(sequences.advance(0, WXK_F5).empty());
    EXPECT_EQ(sequences.advance(0, WXK_F5), std::vector<std::string>{"Mount"});

    sequences.add("ReloadOEM", {{0, WXK_F5}});
    // Completes the one-stroke command, and is at the same time the first of the two F5 strokes
    // for "Mount".
    EXPECT_EQ(sequences.advance(0, WXK_F5), std::vector<std::string>{"ReloadOEM"});
    // One key can complete several sequences; the commands come in the order in which they were
    // added.
    EXPECT_EQ(sequences.advance(0, WXK_F5), (std::vector<std::string>{"Mount", "ReloadOEM"}));

    // An empty stroke list removes the command, so two more F5 presses report only the other one.
    sequences.add("Mount", {});
    EXPECT_EQ(sequences.advance(0, WXK_F5), std::vector<std::string>{"ReloadOEM"});
    EXPECT_EQ(sequences.advance(0, WXK_F5), std::vector<std::string>{"ReloadOEM"});
}
