#pragma once
// What a recorder reports about its loaded medium.
#include <cstdint>

namespace DiscRec {

// The loaded medium as the burn sees it. Only LoadedBlank lets a burn start.
enum MediaLoadState : int32_t {
    NoMedia = 0,            // no medium, or no usable drive behind the recorder
    BecomingReady = 1,      // the drive is spinning up
    InvalidMedia = 2,       // needs erasing, holds a non-empty session or is finalized
    DamagedMedia = 3,
    UpsideDown = 4,
    IncompatibleMedia = 5,  // the drive cannot use it
    WriteProtected = 6,
    SpeedMismatch = 7,
    Busy = 8,               // the drive is busy (also: being written by this process)
    Locked = 9,             // another program holds the drive
    LoadedNotBlank = 10,    // appendable, full or overwrite-only with data
    LoadedBlank = 11,
    Unknown = 12,           // the query failed
};

// The physical type of the loaded medium.
enum MediaType : int32_t {
    mtUnsupported = 0,  // read-only types, pseudo-drives, anything unknown, failures
    mtCDR = 1,
    mtCDRW = 2,
    mtDVDRAM = 3,
    mtDVDPlusR = 4,
    mtDVDPlusRW = 5,
    mtDVDPlusRDualLayer = 6,
    mtDVDDashR = 7,
    mtDVDDashRW = 8,
    mtDVDDashRDualLayer = 9,
    mtDVDPlusRWDualLayer = 10,
    mtHDDVDR = 11,
    mtHDDVDRAM = 12,
    mtBDR = 13,
    mtBDRE = 14,
};

// "NoMedia" .. "Unknown"; "<Unknown>" for any other value.
const char* getMediaLoadStateName(int32_t state);
// "Unsupported", "CDR" .. "BDRE"; "<Unknown>" for any other value.
const char* getMediaTypeName(int32_t type);

// The MMC profile of a loaded medium as a MediaType (mtUnsupported when it has none).
MediaType mediaTypeFromProfile(int32_t profile);
// True for the profiles of recordable media (CD-R/RW, DVD±R/RW/RAM, BD-R/RE,
// HD DVD-R/RAM, DDCD-R/RW) and for the profile of a writable pseudo-drive
// (0xFFFF, a file or device written as a medium).
bool isWritableProfile(int32_t profile);

// Bytes in one block of a medium and of an image.
inline constexpr uint32_t kBlockSize = 2048;

}  // namespace DiscRec
