#pragma once
// A message digest fed in pieces. The base class counts the bytes fed and keeps
// the last digest and its text, so repeated getDigest/getDigestText calls without
// new input compute nothing.
//
// Taking the digest does not end the input: bytes fed afterwards extend the same
// message. One thread at a time.
#include <cstdint>
#include <string>
#include <vector>

namespace Crypto {

class Hasher {
public:
    virtual ~Hasher() = default;
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    // Feeds `length` bytes. A negative length, or no data for a positive length,
    // is refused: nothing is fed or counted and false is returned.
    bool update(const void* data, int32_t length);
    // Starts a new message; the byte count goes on counting.
    void reset();

    int32_t getDigestSize() const { return (m_digestBits + 7) / 8; }
    // getDigestSize() bytes, valid until the next update, reset or digest call.
    const uint8_t* getDigest();
    // Two upper-case hexadecimal digits per byte, first byte first.
    std::string getDigestText();

    uint64_t getTotalBytes() const { return m_totalBytes; }
    const std::string& getName() const { return m_name; }

protected:
    Hasher(std::string name, int32_t digestBits);

    virtual void doUpdate(const uint8_t* data, int32_t length) = 0;
    virtual void doReset() = 0;
    // Writes the digest of everything fed so far into `out` (getDigestSize()
    // bytes) and leaves the running state as it was.
    virtual void doFinalize(uint8_t* out) = 0;

private:
    void computeDigest();

    uint64_t m_totalBytes = 0;
    int32_t m_digestBits;
    std::string m_name;
    std::vector<uint8_t> m_digest;
    std::string m_digestText;
    bool m_digestValid = false;
};

}  // namespace Crypto
