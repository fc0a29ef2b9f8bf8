/*
 * Works out where Next and Back lead: Next from pkCompleted closes the window, and Back from kind
 * 0 gives a default step.
 */
#include "recovery-ui/PageNavigation.h"

#include "recovery-ui/PageKind.h"

namespace KXUI {

NavigationStep nextStep(int32_t current, bool pageAllows) {
    if (!pageAllows) return {};
    if (current >= pkCompleted) return {NavigationStep::closeWindow, -1};
    return {NavigationStep::show, current + 1};
}

NavigationStep previousStep(int32_t current, bool pageAllows) {
    if (!pageAllows || current - 1 < 0) return {};
    return {NavigationStep::show, current - 1};
}

}  // namespace KXUI
