/*
 * Moves a record into a heap object of its own that the wrapper holds.
 */
#include "engine/RecoverableFile.h"

#include <utility>

namespace KX {

RecoverableFile::RecoverableFile(RecoverableFileImpl record)
    : m_record(std::make_unique<RecoverableFileImpl>(std::move(record))) {}

RecoverableFile::~RecoverableFile() = default;

}  // namespace KX
