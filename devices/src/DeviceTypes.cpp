#include "devices/DeviceTypes.h"

#include <cstddef>
#include <ostream>

namespace Devices {

namespace {

template <size_t N>
std::ostream& writeName(std::ostream& out, const char* const (&names)[N], const char* unnamed,
                        int32_t value) {
    if (value >= 0 && static_cast<size_t>(value) < N) return out << names[value];
    return out << unnamed << value;
}

template <size_t N>
std::string propertyText(const char* const (&names)[N], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < N ? names[value] : "";
}

constexpr const char* kDeviceClassNames[] = {"dcUnknown", "dcPhysical", "dcLogical", "dcVirtual"};
constexpr const char* kPhysicalTypeNames[] = {"pdtUnknown",  "pdtFixedDisk", "pdtRemovableDisk",
                                              "pdtCDDVD",    "pdtFloppy",    "pdtOther"};
constexpr const char* kLogicalTypeNames[] = {"ldtUnknown", "ldtFixedDisk", "ldtRemovableDisk",
                                             "ldtCDDVD",   "ldtFloppy",    "ldtOther"};
constexpr const char* kBusTypeNames[] = {"btUnknown", "btATAPI",  "btUSB",
                                         "btFireWire", "btSCSI",  "btSATA",
                                         "btFloppy",  "btLoopback", "btOther"};

}  // namespace

std::ostream& getDeviceClassName(std::ostream& out, EDeviceClass value) {
    return writeName(out, kDeviceClassNames, "(EDeviceClass)", value);
}

std::ostream& getPhysicalDeviceTypeName(std::ostream& out, EPhysicalDeviceType value) {
    return writeName(out, kPhysicalTypeNames, "(EPhysicalDeviceType)", value);
}

std::ostream& getLogicalDeviceTypeName(std::ostream& out, ELogicalDeviceType value) {
    return writeName(out, kLogicalTypeNames, "(ELogicalDeviceType)", value);
}

std::ostream& getBusTypeName(std::ostream& out, EBusType value) {
    return writeName(out, kBusTypeNames, "(EBusType)", value);
}

std::string getPropertyText(EDeviceClass value) { return propertyText(kDeviceClassNames, value); }
std::string getPropertyText(EPhysicalDeviceType value) { return propertyText(kPhysicalTypeNames, value); }
std::string getPropertyText(ELogicalDeviceType value) { return propertyText(kLogicalTypeNames, value); }
std::string getPropertyText(EBusType value) { return propertyText(kBusTypeNames, value); }

}  // namespace Devices
