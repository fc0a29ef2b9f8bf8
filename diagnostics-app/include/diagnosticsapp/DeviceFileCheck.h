#pragma once
// Whether a file path lies on a device or one of its volumes: the path (or,
// for a file not yet made, its nearest existing folder) is on the file system
// of the device's block node or of a volume's, lies under one of their mount
// points, or is such a block node itself.
#include <string>

class QZMDevice;

bool isPathOnDevice(const std::string& path, const QZMDevice& device);
