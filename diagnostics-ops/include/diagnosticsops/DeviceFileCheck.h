#pragma once
// Whether a file path lies on a device or one of its volumes: the media
// beneath the path (or, for a file not yet made, its nearest existing folder),
// found from what the system holds (see devices/MediaBeneath.h), include the
// device's or a volume's block node or image file, or the path lies under one
// of their mount points. A file on a FUSE volume or a loop device whose image
// lies on the card is on the card, whatever names lead there. A path beneath a
// place whose storage the walk cannot tell (MediaBeneath::untold), or on a
// device whose own bytes lie where it cannot tell, counts as on it.
#include <string>

class QZMDevice;

bool isPathOnDevice(const std::string& path, const QZMDevice& device);

// The same question, told apart: onDevice where the walk (or a mount point)
// shows the path on the device, else untold where it cannot tell where some
// of the path's bytes go, else elsewhere. isPathOnDevice is "not elsewhere".
enum class PathPlace { elsewhere, onDevice, untold };
PathPlace placeOfPath(const std::string& path, const QZMDevice& device);

// Why it cannot be told where the bytes of a file at `path` go (the places
// of MediaBeneath::untold, joined with "; "), and with `device`, where the
// bytes of its nodes lie; for the texts that say so; "" when the walk could
// tell.
std::string whyPlaceUntold(const std::string& path, const QZMDevice* device = nullptr);
