#include "crypto/MD5Hasher.h"

namespace Crypto {

MD5Hasher::MD5Hasher() : Hasher("MD5", 128) { md5_init(&m_context); }

void MD5Hasher::doUpdate(const uint8_t* data, int32_t length) {
    md5_update(&m_context, static_cast<size_t>(length), data);
}

void MD5Hasher::doReset() { md5_init(&m_context); }

void MD5Hasher::doFinalize(uint8_t* out) {
    // nettle's digest call pads and re-initialises its context; a copy keeps the
    // running state so that feeding may go on.
    md5_ctx copy = m_context;
    md5_digest(&copy, MD5_DIGEST_SIZE, out);
}

}  // namespace Crypto
