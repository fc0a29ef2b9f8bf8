#pragma once
// The six storage device-interface classes, in the order a refresh enumerates
// them. Linux has no interface-class GUIDs; the identifiers are kept so that logs
// name the classes as the device layer has always named them, and the positions
// select what the device system lists for each class.
#include <cstddef>

namespace Devices::Linux {

enum EInterfaceClass : int {
    icDisk = 0,
    icCDROM = 1,
    icWriteOnceDisk = 2,
    icFloppy = 3,
    icVolume = 4,
    icHiddenVolume = 5,
};

struct InterfaceClass {
    EInterfaceClass id;
    const char* name;  // e.g. "DISK"
    const char* guid;  // e.g. "53f56307-b6bf-11d0-94f2-00a0c91efb8b"
};

inline constexpr size_t storageInterfaceClassCount = 6;
extern const InterfaceClass storageInterfaceClasses[storageInterfaceClassCount];

}  // namespace Devices::Linux
