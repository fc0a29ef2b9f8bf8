#pragma once
// An image file served through FUSE (the unreadable_image_fs helper) on a
// fresh folder for the object's lifetime, with `length` bytes from `first`
// that cannot be read (EIO), as a failing card's blocks. path() is empty when
// the mount could not be made (no helper, no /dev/fuse, no right to mount);
// tests then skip.
#include <cstdint>
#include <string>

#include "testsupport/ServedImage.h"

class UnreadableImage : public ServedImage {
public:
    UnreadableImage(const std::string& helper, const std::string& image, uint64_t first, uint64_t length)
        : ServedImage(helper, image, {image, std::to_string(first), std::to_string(length)}) {}
};
