#pragma once
// Carries an ATA command in a SAT ATA PASS-THROUGH (16) CDB (0x85). prepare()
// builds the CDB and the data buffer from the ATA command; onSuccess() reads the
// outcome (returned registers from the sense data, data in) back into it.
// The ATA command is not owned and must outlive the carrier.
#include "devop/ATACommand.h"
#include "devop/SCSICommand.h"

namespace DevOp {

class SCSICommandATAPassThrough : public SCSICommand {
public:
    explicit SCSICommandATAPassThrough(ATACommand& command);

    void prepare() override;
    void onSuccess() override;
    void onFailure() override;

    ATACommand& getATACommand() { return m_command; }

private:
    ATACommand& m_command;
};

}  // namespace DevOp
