/*
 * Constant table that ties each interface class value to a name and a GUID text; more rows than
 * storageInterfaceClassCount would not compile, and fewer would leave zeroed entries.
 */
#include "devices/linux/StorageInterfaceClasses.h"

namespace Devices::Linux {

const InterfaceClass storageInterfaceClasses[storageInterfaceClassCount] = {
    {icDisk, "DISK", "53f56307-b6bf-11d0-94f2-00a0c91efb8b"},
    {icCDROM, "CDROM", "53f56308-b6bf-11d0-94f2-00a0c91efb8b"},
    {icWriteOnceDisk, "WRITEONCEDISK", "53f5630c-b6bf-11d0-94f2-00a0c91efb8b"},
    {icFloppy, "FLOPPY", "53f56311-b6bf-11d0-94f2-00a0c91efb8b"},
    {icVolume, "VOLUME", "53f5630d-b6bf-11d0-94f2-00a0c91efb8b"},
    {icHiddenVolume, "HIDDEN_VOLUME", "7f108a28-9833-4b3b-b780-2c6b5fa5c062"},
};

}  // namespace Devices::Linux
