/*
 * Compares disk extents, so that volumes can be matched to the disks that hold them, and writes a
 * device record to the debug log.
 */
#include "devices/linux/DeviceInfo.h"

#include "framework/LogEntry.h"

namespace Devices::Linux {

// Both ends are checked on the range from Offset up to Offset + Length, so an extent lies within
// itself and may share either border. In an outer extent at 100 of length 300, an inner one at 110
// of length 290 ends at 400 and fits; with length 291 it does not.
bool extentLiesWithin(const DiskExtent& inner, const DiskExtent& outer) {
    return inner.DiskNumber == outer.DiskNumber && inner.Offset >= outer.Offset &&
           inner.Offset + inner.Length <= outer.Offset + outer.Length;
}

// Empty path sets and an empty extent list write no lines at all, while an empty text still shows
// its label.
void DeviceInfo::dump() const {
    KX_LOG(Log::llDebug) << "### START DUMP InstanceID: " << InstanceID << "####";
    KX_LOG(Log::llDebug) << "  PhysicalDeviceObjectName " << PhysicalDeviceObjectName;
    KX_LOG(Log::llDebug) << "  EnumeratorName " << EnumeratorName;
    KX_LOG(Log::llDebug) << "  Class " << Class;
    for (size_t i = 0; i < Extents.size(); ++i) {
        KX_LOG(Log::llDebug) << "  DiskNumber[" << i << "] " << Extents[i].DiskNumber;
        KX_LOG(Log::llDebug) << "  Offset[" << i << "] " << Extents[i].Offset;
        KX_LOG(Log::llDebug) << "  Length[" << i << "] " << Extents[i].Length;
    }
    KX_LOG(Log::llDebug) << "  DriverName " << DriverName;
    KX_LOG(Log::llDebug) << "  ProviderName " << ProviderName;
    KX_LOG(Log::llDebug) << "  DriverDate " << DriverDate;
    KX_LOG(Log::llDebug) << "  DriverVersion " << DriverVersion;
    for (const std::string& path : VolumeDIPaths) KX_LOG(Log::llDebug) << "  VolumeDIPath " << path;
    for (const std::string& path : DiskDIPaths) KX_LOG(Log::llDebug) << "  DiskDIPath " << path;
    for (const std::string& path : CDROMDIPaths) KX_LOG(Log::llDebug) << "  CDROMDIPath " << path;
    for (const std::string& path : WriteOnceDiskDIPaths)
        KX_LOG(Log::llDebug) << "  WriteOnceDiskDIPath " << path;
    for (const std::string& path : FloppyDIPaths) KX_LOG(Log::llDebug) << "  FloppyDIPath " << path;
    KX_LOG(Log::llDebug) << "### END DUMP ####";
}

}  // namespace Devices::Linux
