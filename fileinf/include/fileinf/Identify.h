#pragma once
// Identification: which file type a piece of data is, and what is known
// about it. The first 16 bytes select the handler records whose signatures
// match; the first handler (in registry order) that accepts fills the record.
//
// Unreadable or too-short data gives an "Unknown" record, never an error.
// Every exception from a handler's analyze() counts as its rejection; only an
// allocation failure while creating the record or a handler reaches the
// caller. Identification keeps no state: several may run at once on
// different views. The returned record belongs to the caller.
#include <cstdint>
#include <memory>
#include <vector>

#include "fileinf/FileInfo.h"

namespace Utils {
class DataView;
class RandomAccessStream;
}  // namespace Utils

namespace FileInf {

struct FileTypeRecord;

// Never null. The view stays the caller's.
std::unique_ptr<FileInfo> identify(Utils::DataView& view, uint64_t size);
// identify(), then FileSize = size.
std::unique_ptr<FileInfo> identifyView(Utils::DataView& view, uint64_t size);
// Through a stream view that lives for the call; FileSize = the stream's size.
// The stream's position afterwards is unspecified.
std::unique_ptr<FileInfo> identifyStream(Utils::RandomAccessStream& stream);
// identifyStream over read-only memory.
std::unique_ptr<FileInfo> identifyBuffer(const uint8_t* data, uint32_t length);

// identify() against the given records instead of the registry.
std::unique_ptr<FileInfo> identifyWithRecords(const std::vector<const FileTypeRecord*>& records,
                                              Utils::DataView& view, uint64_t size);

}  // namespace FileInf
