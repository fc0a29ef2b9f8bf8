#pragma once
// Hidden key sequences that deliver a command text: each registered sequence
// keeps how far the keys typed so far have followed it. Keys are the toolkit's
// key-down codes (letters in upper case) with the modifier flags held
// (wxMOD_CONTROL, wxMOD_SHIFT, ...). Main thread only.
#include <cstddef>
#include <string>
#include <vector>

namespace Application {

class KeySequences {
public:
    struct Stroke {
        int modifiers = 0;
        int keyCode = 0;
    };

    // Adds the sequence, or replaces the one of that command (its progress
    // starts again); an empty sequence removes it.
    void add(const std::string& command, std::vector<Stroke> strokes);
    // Advances every sequence by one key-down. A key that does not follow a
    // sequence starts it again from the beginning, where the key may be its
    // first stroke; modifier keys alone change nothing. Returns the commands
    // of the sequences this key completed, in registration order.
    std::vector<std::string> advance(int modifiers, int keyCode);

private:
    struct Sequence {
        std::string command;
        std::vector<Stroke> strokes;
        size_t matched = 0;
    };

    std::vector<Sequence> m_sequences;
};

}  // namespace Application
