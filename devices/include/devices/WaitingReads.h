#pragma once
// Whether a read of a medium that did not answer in time (a probe given up on,
// see the time limit of the device lists) is still waiting in the system. Such
// a read cannot be ended by the program; a thread in it keeps the process
// alive until it ends. Any thread.
namespace Devices {

bool readsStillWaiting();

}  // namespace Devices
