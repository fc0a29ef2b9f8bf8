#pragma once
// Whole-stream text transfers for the XML and script files.
#include <string>

namespace Utils {

class RandomAccessStream;

// The whole stream from its start. False when it cannot be read completely (or
// is larger than 4 GiB).
bool readWholeStream(RandomAccessStream& stream, std::string& text);
// Replaces the stream's content with `text` from its start: the size is set
// first (which reserves the space, so a full disk fails before anything is
// overwritten when the content grows), then every byte written. False unless all
// of it reached the stream.
bool replaceStreamContent(RandomAccessStream& stream, const std::string& text);

}  // namespace Utils
