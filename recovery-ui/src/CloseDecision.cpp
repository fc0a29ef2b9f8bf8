#include "recovery-ui/CloseDecision.h"

namespace KXUI {

CloseAction decideClose(bool busy, bool canRefuse) {
    if (!busy) return CloseAction::close;
    return canRefuse ? CloseAction::refuse : CloseAction::stopWorkThenClose;
}

}  // namespace KXUI
