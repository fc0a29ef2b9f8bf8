#pragma once
// Both directions in one object; the input side comes first.
#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"

namespace Utils {

class SequentialDuplexStream : public SequentialInStream, public SequentialOutStream {
public:
    ~SequentialDuplexStream() override = default;
};

}  // namespace Utils
