#pragma once
// The MD5 message digest of RFC 1321 ("MD5", 128 bits).
#include <nettle/md5.h>

#include "crypto/Hasher.h"

namespace Crypto {

class MD5Hasher : public Hasher {
public:
    MD5Hasher();

protected:
    void doUpdate(const uint8_t* data, int32_t length) override;
    void doReset() override;
    void doFinalize(uint8_t* out) override;

private:
    md5_ctx m_context;
};

}  // namespace Crypto
