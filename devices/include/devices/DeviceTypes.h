#pragma once
// The enumerations of the device model and their name writers. Values travel in
// logs and exported device variables as names; a value outside a table is written
// as the enumeration's name in parentheses followed by the number, e.g. "(EBusType)9".
#include <cstdint>
#include <iosfwd>
#include <string>

namespace Devices {

enum EDeviceClass : int32_t {
    dcUnknown = 0,
    dcPhysical = 1,
    dcLogical = 2,
    dcVirtual = 3,
};

enum EPhysicalDeviceType : int32_t {
    pdtUnknown = 0,
    pdtFixedDisk = 1,
    pdtRemovableDisk = 2,
    pdtCDDVD = 3,
    pdtFloppy = 4,
    pdtOther = 5,
};

enum ELogicalDeviceType : int32_t {
    ldtUnknown = 0,
    ldtFixedDisk = 1,
    ldtRemovableDisk = 2,
    ldtCDDVD = 3,
    ldtFloppy = 4,
    ldtOther = 5,
};

enum EBusType : int32_t {
    btUnknown = 0,
    btATAPI = 1,
    btUSB = 2,
    btFireWire = 3,
    btSCSI = 4,
    btSATA = 5,
    btFloppy = 6,
    btLoopback = 7,
    btOther = 8,
};

// Each writes the value's name into `out` and returns `out`.
std::ostream& getDeviceClassName(std::ostream& out, EDeviceClass value);
std::ostream& getPhysicalDeviceTypeName(std::ostream& out, EPhysicalDeviceType value);
std::ostream& getLogicalDeviceTypeName(std::ostream& out, ELogicalDeviceType value);
std::ostream& getBusTypeName(std::ostream& out, EBusType value);

// The name as exported device properties hold it: empty for a value outside the
// table, so that property patterns never match a made-up name.
std::string getPropertyText(EDeviceClass value);
std::string getPropertyText(EPhysicalDeviceType value);
std::string getPropertyText(ELogicalDeviceType value);
std::string getPropertyText(EBusType value);

}  // namespace Devices
