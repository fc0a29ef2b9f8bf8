#pragma once
// After a card was written, what the system keeps of it is out of date: the
// cached blocks that file-system probes read, and, for a whole disk, the
// partitions the kernel made from its old partition table. Any thread.
#include <string>

// Drops the node's cached blocks and, for a disk (`partitionTable`), makes the
// kernel read its partition table again. Nothing for a node that is no block
// device; failures are logged, as the device list then only stays stale.
void rereadDevice(const std::string& node, bool partitionTable);
