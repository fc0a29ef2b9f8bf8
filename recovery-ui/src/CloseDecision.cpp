/*
 * Picks the answer to a close request; unsaved finds matter only when idle and the close can be
 * refused.
 */
#include "recovery-ui/CloseDecision.h"

namespace KXUI {

CloseAction decideClose(bool busy, bool canRefuse, bool unsavedFinds) {
    if (!busy) return canRefuse && unsavedFinds ? CloseAction::askThenClose : CloseAction::close;
    return canRefuse ? CloseAction::refuse : CloseAction::stopWorkThenClose;
}

}  // namespace KXUI
