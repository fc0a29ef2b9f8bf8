#pragma once
// Decodes the entropy-coded data of a JPEG stream (at 1/8 scale, which still
// reads every coefficient) to tell whether its scans hold together: data of
// another file glued into a scan decodes to bad codes, runs short of a scan's
// blocks or leaves bytes over before the next marker.
#include <cstdint>

namespace Utils {
class DataView;
}

namespace ContentRecognition::JpegBytes {

// The stream lies in [begin, end) of the view (begin at its SOI, end just past
// its EOI). Returns 0 when every scan decodes whole, else about where the
// data stops belonging to it (the offset, > begin, at which the decoder found
// a bad code, a marker too early, or the start of bytes left over before a
// marker). A stream the decoder cannot take at all (a feature it lacks, bytes
// that cannot be read) gives 0: no verdict.
uint64_t firstUndecodableByte(Utils::DataView& view, uint64_t begin, uint64_t end);

}  // namespace ContentRecognition::JpegBytes
