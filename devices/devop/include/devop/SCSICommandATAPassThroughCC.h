#pragma once
// Carries an ATA command in a 10-byte vendor CDB with operation code 0xCC, as
// some bridges take it: the seven current registers only, no expanded ones.
// The ATA command is not owned and must outlive the carrier.
#include "devop/ATACommand.h"
#include "devop/SCSICommand.h"

namespace DevOp {

class SCSICommandATAPassThroughCC : public SCSICommand {
public:
    explicit SCSICommandATAPassThroughCC(ATACommand& command);

    void prepare() override;
    void onSuccess() override;
    void onFailure() override;

private:
    ATACommand& m_command;
};

}  // namespace DevOp
