#pragma once
// When the main window's command buttons are enabled, apart from the window.
namespace QZMMainButtons {

struct Situation {
    bool deviceSelected = false;
    bool running = false;       // a worker exists
    bool pending = false;       // some held operation is Pending
    bool wizardsAvailable = false;
    bool reportAvailable = false;
};

struct States {
    bool diagnostics, benchmark, repair;
    bool options, rescan, exit;
    bool start, cancel;
    bool report, help, about;
};

States buttonStates(const Situation& situation);

}  // namespace QZMMainButtons
