#pragma once
// Transfer of picture metadata from a parsed TIFF tree into a FileInfo:
// camera make and model, picture size, aperture, exposure time, ISO speed and
// time stamp.
//
// Values are read through the outermost TiffParser of the tree, which must
// outlive the call. Tags that are missing, of the wrong type, of count 0 or
// unreadable change nothing; the transfer never throws for them.
class FileInfo;

namespace FileInf {

class TiffNode;
class TiffIFD;
class TiffParser;

// Visits node and its subtree in pre-order (the node; its tags with their
// subtrees; its IFD children; its file children) and transfers every IFD met.
void transferExif(const TiffNode& node, TiffParser& parser, FileInfo& info);

// The rules for one IFD. The first value found wins for brand, model,
// aperture, exposure, ISO and time stamp; the largest picture wins for the
// dimensions.
void transferExifIFD(const TiffIFD& ifd, TiffParser& parser, FileInfo& info);

}  // namespace FileInf
