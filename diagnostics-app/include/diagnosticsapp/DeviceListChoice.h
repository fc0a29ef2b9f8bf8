#pragma once
// The card the user chose in the main window's device list, held by its
// identifier rather than by its row: a rescan that lists other cards before it
// moves its row, never the choice, and a wizard opens on the card chosen.
// No window: the list tells it the rows it shows and the row the user moved
// onto, and shows as selected the row it answers. UI thread only.
#include <string>
#include <vector>

class DeviceListChoice {
public:
    // The rows the list shows now, by their devices' identifiers in row order.
    // Answers the row of the card chosen before, or -1 when none was chosen or
    // it is no longer listed (then nothing is chosen any more).
    int relist(std::vector<std::string> identifiers);

    // The user moved onto `row`: its card becomes the choice; a row outside
    // the list leaves nothing chosen.
    void choose(int row);
    void clear() { m_chosen.clear(); }

    // The chosen card's identifier; empty when none.
    const std::string& chosen() const { return m_chosen; }
    // The chosen card's row; -1 when none.
    int chosenRow() const;

private:
    std::vector<std::string> m_rows;
    std::string m_chosen;
};
