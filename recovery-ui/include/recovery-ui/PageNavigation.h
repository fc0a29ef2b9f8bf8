#pragma once
// What the Previous and Next buttons do from a page: the wizard's order,
// without windows. The page's own answer (canGoBack / canGoNext) is asked by
// the caller and handed in.
#include <cstdint>

namespace KXUI {

struct NavigationStep {
    enum Action { stay, show, closeWindow };
    Action action = stay;
    int32_t kind = -1;  // the page to show (action == show)

    bool operator==(const NavigationStep&) const = default;
};

// Next: stay when the page refuses; the Completed page closes the main window;
// otherwise the following page. `current` -1 (no page) goes to the Welcome page.
NavigationStep nextStep(int32_t current, bool pageAllows);
// Previous: stay when the page refuses or there is no page before; else the one before.
NavigationStep previousStep(int32_t current, bool pageAllows);

}  // namespace KXUI
