/*
 * Reads and writes a tree of groups framed by a start and an end marker.
 */
#include "framework/OEMBlockStore.h"

#include "OEMRecordIO.h"
#include "ReadAheadInStream.h"

using namespace OEM::RecordIO;

OEMBlockStore::OEMBlockStore() : m_root(std::make_unique<Group>()) {}

bool OEMBlockStore::read(Utils::SequentialInStream& source) {
    // The old tree goes first and the new one is taken over only after the end marker, so a failed
    // read leaves an empty root.
    m_root = std::make_unique<Group>();
    // The records are read a few bytes at a time.
    Utils::ReadAheadInStream in(source);
    if (!readMarker(in, "ZROEMB0")) return false;
    std::unique_ptr<Group> root = Group::readNew(in);
    if (!root || !readMarker(in, "ZROEME0")) return false;
    m_root = std::move(root);
    return true;
}

bool OEMBlockStore::write(Utils::SequentialOutStream& out) const {
    return writeMarker(out, "ZROEMB0") && m_root->write(out) && writeMarker(out, "ZROEME0");
}
