#pragma once
// State of one item's thumbnail or preview in the scan-result model.
#include <cstdint>
#include <iosfwd>
#include <string>

class ImageState {
public:
    enum Value : int32_t {
        Idle = 0,         // no image and none requested
        Generating = 1,   // requested from the cache
        Unsupported = 2,  // the file cannot be shown
        Failed = 3,       // decoding failed, or the recovery was canceled
        Loaded = 4,       // the bitmap holds the image
    };

    constexpr ImageState(Value value = Idle) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // "Idle" .. "Loaded"; any other value as its number.
    static std::string getName(int32_t value);
    std::string getName() const { return getName(m_value); }

private:
    Value m_value;
};

std::ostream& operator<<(std::ostream& out, ImageState state);
