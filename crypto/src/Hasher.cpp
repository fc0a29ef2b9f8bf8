/*
 * Puts a cache in front of the algorithm's hooks. Accepted input and reset mark it stale; the next
 * request for bytes or text rebuilds both together through computeDigest.
 */
#include "crypto/Hasher.h"

#include "framework/TextUtils.h"

namespace Crypto {

Hasher::Hasher(std::string name, int32_t digestBits)
    : m_digestBits(digestBits), m_name(std::move(name)) {}

bool Hasher::update(const void* data, int32_t length) {
    if (length < 0 || (length > 0 && data == nullptr)) return false;
    m_totalBytes += static_cast<uint64_t>(length);
    m_digestValid = false;
    // Data may be null when the length is zero, so the hook is not called then.
    if (length > 0) doUpdate(static_cast<const uint8_t*>(data), length);
    return true;
}

void Hasher::reset() {
    m_digestValid = false;
    m_digestText.clear();
    m_digest.clear();
    doReset();
}

const uint8_t* Hasher::getDigest() {
    if (!m_digestValid) computeDigest();
    return m_digest.data();
}

std::string Hasher::getDigestText() {
    if (!m_digestValid) computeDigest();
    return m_digestText;
}

void Hasher::computeDigest() {
    m_digest.assign(static_cast<size_t>(getDigestSize()), 0);
    doFinalize(m_digest.data());
    m_digestText = Utils::toHex(m_digest.data(), m_digest.size(), true);
    // Set last: an exception thrown above leaves the digest marked stale.
    m_digestValid = true;
}

}  // namespace Crypto
