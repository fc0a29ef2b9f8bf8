#pragma once
// IDENTIFY DEVICE (0xEC): one 512-byte sector of identity data from the drive,
// 28-bit, PIO data in, sector count 1.
#include "devop/ATACommand.h"

namespace DevOp {

class ATACommandIdentifyDevice : public ATACommand {
public:
    // Throws std::bad_alloc when the one-sector buffer cannot be had.
    ATACommandIdentifyDevice();

    bool transfersData() const override { return true; }
};

}  // namespace DevOp
