/*
 * Derives which main window buttons are enabled from one snapshot of the situation: a run leaves
 * only cancel, help, about and, if available, the report.
 */
#include "diagnosticsapp/MainButtons.h"

namespace QZMMainButtons {

States buttonStates(const Situation& s) {
    const bool wizards = s.deviceSelected && !s.running && s.wizardsAvailable;
    States states{};
    states.diagnostics = states.benchmark = states.repair = wizards;
    states.options = states.rescan = states.exit = !s.running;
    states.start = s.pending && !s.running;
    states.cancel = s.running;
    states.report = s.reportAvailable;
    states.help = states.about = true;
    return states;
}

}  // namespace QZMMainButtons
