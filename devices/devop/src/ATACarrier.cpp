#include "ATACarrier.h"

#include <algorithm>
#include <cstring>

namespace DevOp {

void prepareCarrierData(SCSICommand& carrier, const ATACommand& command) {
    carrier.setDataLength(command.getTransferLength());
    if (command.getDirection() == ddOut && command.getTransferLength())
        std::memcpy(carrier.getBuffer(), command.getBuffer(), command.getTransferLength());
}

void readBackCarrier(SCSICommand& carrier, ATACommand& command, LogLevel noSenseLevel) {
    const SCSISense& sense = carrier.getSense();
    auto& returned = command.getReturnedRegisters();
    // A RECOVERED ERROR saying "ATA pass-through information available" only
    // answers a request for the registers; every other non-zero key is a failure.
    const bool senseError = sense.getSenseKey() != 0 && !sense.isATAInformationAvailable();

    // Registers come only from a decoded ATA Status Return descriptor; other
    // sense data would copy zeros and hide the outcome.
    if (sense.hasATARegisters()) returned = sense.getATARegisters();

    if (senseError) {
        KX_LOG(Log::llWarning) << "Command " << command.getDescription() << " returned sense "
                               << sense.getDescription();
        if (!command.isError()) returned[ATACommand::regStatus] = 0x81;
    } else if (sense.isEmpty()) {
        KX_LOG(noSenseLevel) << "Command " << command.getDescription() << " returned no sense";
    } else if (!sense.hasATARegisters()) {
        KX_LOG(Log::llDebug) << "Command " << command.getDescription()
                             << " returned sense without ATA registers: " << sense.getDescription();
    } else if (command.isError()) {
        KX_LOG(Log::llWarning) << "Command " << command.getDescription() << " returned ATA error "
                               << unsigned(returned[ATACommand::regError]) << " status "
                               << unsigned(returned[ATACommand::regStatus]);
    }

    if (command.getDirection() == ddIn && carrier.getDataLength() && command.getTransferLength())
        std::memcpy(command.getBuffer(), carrier.getBuffer(),
                    std::min(carrier.getDataLength(), command.getTransferLength()));
    carrier.setDataLength(0);
}

void releaseCarrierData(SCSICommand& carrier) {
    if (carrier.getDataLength()) carrier.setDataLength(0);
}

}  // namespace DevOp
