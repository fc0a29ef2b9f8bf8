/*
 * Pairs a one-sector buffer with a matching count of one.
 */
#include "devop/ATACommandIdentifyDevice.h"

namespace DevOp {

ATACommandIdentifyDevice::ATACommandIdentifyDevice() {
    setBufferSectors(1);
    setSectorCount(1);
}

}  // namespace DevOp
