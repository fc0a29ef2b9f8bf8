/*
 * Turns numeric codes for media states, media types, write actions and drive profiles into
 * printable names, media types and a yes or no on writability. The name functions index fixed
 * tables after a range check, so a code outside the range gives "<Unknown>". Profile codes go
 * through two separate lists, one for the media type and one for writability; the two do not cover
 * the same codes, so a new profile has to be considered in both.
 */
#include "discrec/MediaState.h"

#include "discrec/RecordingEvent.h"

namespace DiscRec {

const char* getMediaLoadStateName(int32_t state) {
    // The state's value is the index, so the names must stay in the order of the enumerators.
    static const char* const names[] = {"NoMedia",        "BecomingReady",  "InvalidMedia",
                                        "DamagedMedia",   "UpsideDown",     "IncompatibleMedia",
                                        "WriteProtected", "SpeedMismatch",  "Busy",
                                        "Locked",         "LoadedNotBlank", "LoadedBlank",
                                        "Unknown"};
    return state >= 0 && state <= Unknown ? names[state] : "<Unknown>";
}

const char* getMediaTypeName(int32_t type) {
    static const char* const names[] = {"Unsupported",       "CDR",       "CDRW",      "DVDRAM",
                                        "DVDPlusR",          "DVDPlusRW", "DVDPlusRDualLayer",
                                        "DVDDashR",          "DVDDashRW", "DVDDashRDualLayer",
                                        "DVDPlusRWDualLayer", "HDDVDR",   "HDDVDRAM",
                                        "BDR",               "BDRE"};
    return type >= 0 && type <= mtBDRE ? names[type] : "<Unknown>";
}

const char* getWriteActionName(int32_t action) {
    static const char* const names[] = {"Validating",  "Formatting", "Initializing", "Calibrating",
                                        "Writing",     "Finalizing", "Completed"};
    return action >= 0 && action <= waCompleted ? names[action] : "<Unknown>";
}

MediaType mediaTypeFromProfile(int32_t profile) {
    switch (profile) {
    case 0x09: return mtCDR;
    case 0x0A: return mtCDRW;
    case 0x11: return mtDVDDashR;
    case 0x12: return mtDVDRAM;
    case 0x13:
    case 0x14: return mtDVDDashRW;
    case 0x15:
    case 0x16: return mtDVDDashRDualLayer;
    case 0x1A: return mtDVDPlusRW;
    case 0x1B: return mtDVDPlusR;
    case 0x2A: return mtDVDPlusRWDualLayer;
    case 0x2B: return mtDVDPlusRDualLayer;
    case 0x41:
    case 0x42: return mtBDR;
    case 0x43: return mtBDRE;
    case 0x51: return mtHDDVDR;
    case 0x52: return mtHDDVDRAM;
    default: return mtUnsupported;
    }
}

// A profile can be writable and still have no media type: 0x21, 0x22 and 0xFFFF pass here, while
// mediaTypeFromProfile gives mtUnsupported for them. 0x10 lies just below the first range and
// fails both.
bool isWritableProfile(int32_t profile) {
    return profile == 0x09 || profile == 0x0A || (profile >= 0x11 && profile <= 0x16) ||
           profile == 0x1A || profile == 0x1B || profile == 0x21 || profile == 0x22 ||
           profile == 0x2A || profile == 0x2B || (profile >= 0x41 && profile <= 0x43) ||
           profile == 0x51 || profile == 0x52 || profile == 0xFFFF;
}

}  // namespace DiscRec
