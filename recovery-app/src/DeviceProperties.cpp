/*
 * Turns a source into named variables, and into a key that sorts the device list.
 * exportDeviceProperties writes the common properties first, then those of the source's kind. A
 * volume also gets the properties of its first physical device, and a physical device those of its
 * first volume, so that both sets can be there for either kind. The sort key starts with the kind:
 * physical devices, then volumes, then images.
 */
#include "recovery-app/DeviceProperties.h"

#include <set>
#include <string>

#include "engine/Kestrix.h"
#include "engine/Source.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"
#include "framework/TranslationVariables.h"

namespace KXApp {

namespace {

using Translation::setVariable;
using Translation::setVariableBool;
using Translation::setVariableValue;

// A std::string must not be built from a null pointer, so a missing text becomes an empty one.
std::string text(const char* value) { return value ? value : ""; }

// Runs for the exported source only, not for the device linked to it: Identifier, BlockCount and
// the others here keep describing the source asked for.
void exportCommon(Translation::Variables& variables, const KX::Source& source) {
    setVariableValue(variables, "BlockCount", source.getBlockCount());
    setVariableValue(variables, "BlockSize", source.getBlockSize());
    setVariable("Identifier", variables, text(source.getName()));
    setVariable("DeviceClass", variables,
                Devices::getPropertyText(static_cast<Devices::EDeviceClass>(source.getKind())));
    setVariable("PropertyIdentifier", variables, text(source.getPropertyIdentifier()));
    setVariableBool(variables, "ReadOnly", source.isReadOnly());
    setVariableBool(variables, "Ready", source.isReady());
    setVariableBool(variables, "Answering", source.isAnswering());
    setVariableBool(variables, "ReadAccess", source.hasReadAccess());
    setVariableBool(variables, "WriteAccess", source.hasWriteAccess());
    setVariable("UniquePath", variables, text(source.getUniquePath()));
}

void exportVolume(Translation::Variables& variables, const KX::Source& volume) {
    setVariable("LogicalDeviceType", variables, Devices::getPropertyText(volume.getLogicalDeviceType()));
    setVariableBool(variables, "Formatted", volume.isFormatted());
    setVariableValue(variables, "FreeBlockCount", volume.getFreeBlockCount());
    setVariableValue(variables, "FreeReservedBlockCount", volume.getFreeReservedBlockCount());
    setVariableValue(variables, "UsedBlockCount", volume.getUsedBlockCount());
    setVariableValue(variables, "MountCount", volume.getMountCount());
    // Without a mount MountPoint0 is still set, to an empty text, so the variable exists for each
    // exported volume. Two mounts give MountPoint0 and MountPoint1.
    if (volume.getMountCount() == 0) setVariable("MountPoint0", variables, "");
    for (uint32_t index = 0; index < volume.getMountCount(); ++index)
        setVariable("MountPoint" + std::to_string(index), variables, text(volume.getMountPoint(index)));
    setVariableValue(variables, "PhysicalDeviceCount", volume.getPhysicalDeviceCount());
    for (uint32_t index = 0; index < volume.getPhysicalDeviceCount(); ++index)
        setVariable("PhysicalDevice" + std::to_string(index), variables,
                    text(volume.getPhysicalDeviceIdentifier(index)));
    setVariable("VolumeLabel", variables, text(volume.getVolumeLabel()));
    setVariable("VolumeSerial", variables, text(volume.getVolumeSerial()));
}

void exportPhysical(Translation::Variables& variables, const KX::Source& disk) {
    setVariable("BusType", variables, Devices::getPropertyText(disk.getBusType()));
    setVariableBool(variables, "DevicePresent", disk.isDevicePresent());
    setVariableBool(variables, "MediaPresent", disk.isMediaPresent());
    setVariable("PhysicalDeviceType", variables, Devices::getPropertyText(disk.getPhysicalDeviceType()));
    // ATA and SCSI devices pad these fixed-width fields with blanks, which trim takes off. The
    // sort key below uses the model and serial untrimmed.
    setVariable("HardwareModel", variables, Utils::trim(text(disk.getHardwareModel())));
    setVariable("HardwareRevision", variables, Utils::trim(text(disk.getHardwareRevision())));
    setVariable("HardwareSerial", variables, Utils::trim(text(disk.getHardwareSerial())));
    setVariable("HardwareVendor", variables, Utils::trim(text(disk.getHardwareVendor())));
    setVariableValue(variables, "LogicalDeviceCount", disk.getLogicalDeviceCount());
    setVariable("MediaSerial", variables, text(disk.getMediaSerial()));
}

void exportImage(Translation::Variables& variables, const KX::Source& image) {
    setVariable("FileName", variables, text(image.getImagePath()));
    setVariableValue(variables, "BeginOffset", image.getStartOffset());
    setVariableValue(variables, "EndOffset", image.getEndOffset());
}

// The properties of a device linked to the exported one; `link` names both in the
// log line when the engine does not list it.
void exportLinked(Translation::Variables& variables, const KX::Source* linked,
                  void (*exporter)(Translation::Variables&, const KX::Source&), const std::string& link) {
    if (linked)
        exporter(variables, *linked);
    else
        KX_LOG(Log::llError) << link << " not present";
}

// Sort position of a device type; both type enumerations share the numbers.
const char* typePrefix(int32_t type) {
    // A type without a case of its own gets "9_" and sorts behind the four named ones.
    switch (type) {
    case Devices::pdtRemovableDisk: return "0_";
    case Devices::pdtFloppy: return "1_";
    case Devices::pdtCDDVD: return "2_";
    case Devices::pdtFixedDisk: return "3_";
    default: return "9_";
    }
}
// typePrefix tests the physical constants but is also given logical types. If the numbers ever
// differed, volumes would sort under a wrong type; this stops the build instead.
static_assert(int(Devices::pdtRemovableDisk) == int(Devices::ldtRemovableDisk) &&
              int(Devices::pdtFloppy) == int(Devices::ldtFloppy) && int(Devices::pdtCDDVD) == int(Devices::ldtCDDVD) &&
              int(Devices::pdtFixedDisk) == int(Devices::ldtFixedDisk));

}  // namespace

void exportDeviceProperties(Translation::Variables& variables, const KX::Source* source,
                            const KX::Kestrix& engine) {
    // A null source is exported as an empty one, so the common variables are set in that case too.
    // The subject may refer to this local, which must therefore live as long as it is used.
    const KX::Source empty(nullptr);
    const KX::Source& subject = source ? *source : empty;
    exportCommon(variables, subject);
    switch (subject.getKind()) {
    case KX::Source::kindVolume:
        exportVolume(variables, subject);
        if (subject.getPhysicalDeviceCount() > 0) {
            // Only the disk at index 0 is followed: a volume spread over two disks shows the
            // hardware of the first. If the engine doesn't find it, the disk's variables stay
            // unset and a line is logged.
            const std::string disk = text(subject.getPhysicalDeviceIdentifier(0));
            exportLinked(variables, engine.findDevice(disk.c_str()), exportPhysical,
                         "LD " + text(subject.getName()) + " PD " + disk);
        }
        break;
    case KX::Source::kindPhysical:
        exportPhysical(variables, subject);
        if (subject.getLogicalDeviceCount() > 0) {
            // The same link in the other direction: a disk with several volumes shows the label
            // and mount points of its first one.
            const std::string volume = text(subject.getFirstLogicalDeviceIdentifier());
            exportLinked(variables, engine.findVolume(volume.c_str()), exportVolume,
                         "PD " + text(subject.getName()) + " LD " + volume);
        }
        break;
    case KX::Source::kindImage:
        exportImage(variables, subject);
        break;
    default:
        break;
    }
}

std::string makeDeviceSortKey(const KX::Source& source) {
    switch (source.getKind()) {
    case KX::Source::kindPhysical:
        // A fixed disk of model "M" and serial "S" gives "0_3_M_S"; a removable one starts with
        // "0_0_" and comes before it.
        return std::string("0_") + typePrefix(source.getPhysicalDeviceType()) + text(source.getHardwareModel()) + "_" +
               text(source.getHardwareSerial());
    case KX::Source::kindVolume: {
        // The set keeps the mount points sorted, so its first element is the smallest. "ZZZ" is
        // there for a volume without mounts and sorts behind paths that start with a slash: a
        // fixed volume mounted at "/boot" and "/" gives "1_3_/", an unmounted one "1_3_ZZZ".
        std::set<std::string> points{"ZZZ"};
        for (uint32_t index = 0; index < source.getMountCount(); ++index) points.insert(text(source.getMountPoint(index)));
        return std::string("1_") + typePrefix(source.getLogicalDeviceType()) + *points.begin();
    }
    case KX::Source::kindImage:
        return "2_" + text(source.getImagePath());
    default:
        return "";
    }
}

}  // namespace KXApp
