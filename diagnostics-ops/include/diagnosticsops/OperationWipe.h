#pragma once
// Overwrites every block of the device, 1024 blocks per step: with zeros (method
// 0, and any unknown method), or with fresh pseudo-random bytes 0..127 in one
// (method 1) or two passes (method 2).
#include <cstdint>

#include "diagnosticsops/OperationIO.h"

enum WipeMethod : int32_t { wmZeros = 0, wmRandom = 1, wmRandomTwice = 2 };

class OperationWipe : public OperationIO {
public:
    static constexpr uint32_t kChunkBlocks = 1024;

    explicit OperationWipe(std::string deviceIdentifier);

    // Adds "OperationWipeMethod" ("Zeros", "Random", "RandomTwice").
    void exportProperties(Translation::Variables& variables) override;
    ResultCode initialize(QZMDevice& device) override;
    bool step(Platform::DirectDevice& device) override;
    void finalize() override {}

    WipeMethod getMethod() const { return m_method; }
    void setMethod(WipeMethod method) { m_method = method; }

private:
    bool isRandom() const { return m_method == wmRandom || m_method == wmRandomTwice; }

    WipeMethod m_method = wmZeros;
    uint64_t m_currentBlock = 0;
    int32_t m_passIndex = 0;
    QZMDevice* m_device = nullptr;
};
