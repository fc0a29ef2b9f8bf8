#include "recognition/ContentRecognizers/ContentRecognizerExifJPEG.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ContentRecognizers/JpegBytes.h"
#include "ContentRecognizers/MpfIndex.h"
#include "fileinf/SubsetDataView.h"
#include "fileinf/FileTypes.h"
#include "fileinf/FindPattern.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffNode.h"
#include "fileinf/TiffParser.h"
#include "fileinf/TiffTag.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace JpegBytes;

namespace {

constexpr uint16_t tagModel = 272;

// Cameras whose files hold raw data behind the Exif segment instead of a
// marker structure; the size follows from where the segment ends (nothing in
// the data proves it: such a file is never whole). Rows are
// tried in order (the first whose text the model contains wins), so
// "DiMAGE G530" stands before "DiMAGE G5".
struct CameraSize {
    const char* model;
    uint64_t (*size)(uint64_t appEnd);
};

const CameraSize cameraSizes[] = {
    {"KD-510Z", [](uint64_t a) { return alignUp(a, 16) + 10265088; }},
    {"KD-400Z", [](uint64_t a) { return (a + 13) / 16 * 16 + 7998464; }},  // 13, not 15
    {"DiMAGE G4", [](uint64_t a) { return alignUp(a, 16) + 7907328; }},
    {"DiMAGE G530", [](uint64_t a) { return alignUp(a, 16) + 10454016; }},
    {"DiMAGE G5", [](uint64_t a) { return alignUp(a, 16) + 10265088; }},
    {"DiMAGE G6", [](uint64_t a) { return alignUp(a, 16) + 12166656; }},
};

const uint8_t trailerText[8] = {'c', 'b', 'i', 'p', 'c', 'b', 'b', 'l'};
constexpr uint64_t trailerSearch = 4096;
constexpr uint64_t dynaxSearch = 131072;

std::string readModel(FileInf::TiffParser& tiff) {
    const FileInf::TiffFile* root = tiff.getRoot();
    const FileInf::TiffTag* tag = root != nullptr ? root->findTag(tagModel, false) : nullptr;
    std::string model;
    if (tag == nullptr || !tag->getString(tiff, 128, model)) return std::string();
    return Utils::trim(model);
}

}  // namespace

ContentRecognizerExifJPEG::ContentRecognizerExifJPEG(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiExifJPEG]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerExifJPEG::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerExifJPEG>(view);
}

bool ContentRecognizerExifJPEG::checkHeader() {
    const uint64_t maxSize = contentTypeTable[ctiExifJPEG].maxSize;
    // The Exif APP1 may follow any number of other APPn segments.
    for (uint64_t pos = 2; pos < maxSize;) {
        const uint8_t* b = Utils::DataView::fetchExact(view(), 14, pos);
        if (b[1] == 0xE1 && std::memcmp(b + 4, "Exif", 4) == 0) {
            m_exifOffset = pos;
            return true;
        }
        if (b[0] != 0xFF || !isAppMarker(b[1])) return false;
        pos += uint64_t(be16(b + 2)) + 2;
    }
    return false;  // APPn headers chained beyond any file of the type
}

uint64_t ContentRecognizerExifJPEG::getFileSize() {
    if (m_exifOffset == 0) return 0;
    setFileType(ftExifJPEG);
    // Every end below is an end marker or one its image index records.
    setEnd(FileEnd::marked);
    const uint64_t parseLimit = contentTypeTable[ctiExifJPEG].maxSize + parseMargin;

    const uint8_t* segment = Utils::DataView::fetchExact(view(), 14, m_exifOffset);
    const uint64_t appEnd = m_exifOffset + 2 + be16(segment + 2);

    // The TIFF header follows the marker, the length and "Exif" 00 00.
    FileInf::TiffParser tiff(&view(), m_exifOffset + 10);
    const bool tiffParsed = tiff.parse() != 2;
    const std::string model = tiffParsed ? readModel(tiff) : std::string();

    if (Utils::DataView::fetchExact(view(), 1, appEnd)[0] != 0xFF) {
        KX_LOG(Log::llDebug) << "Model " << model;
        // Raw sensor data has no structure that shows where it stops: the
        // size the camera writes is kept, never proven.
        for (const CameraSize& camera : cameraSizes)
            if (model.find(camera.model) != std::string::npos) return endIfProven(camera.size(appEnd), false);
    }

    uint64_t end = 0;
    uint64_t mpfMarker = 0;
    {
        const uint64_t defectsBefore = view().getDefectiveBlocksServed();
        FileInf::JPEGParser jpeg(&view(), 0, boundedEnd(view(), parseLimit));
        const int parsed = jpeg.parse(FileInf::Parser::pfAll);
        if (parsed == FileInf::Parser::prNotThisFormat) return 0;
        setFileType(jpeg.getFileType());
        mpfMarker = jpeg.getMPFOffset();
        if (parsed == FileInf::Parser::prNoEndMark) {
            // The data ran out inside the photo, unreadable blocks or other
            // bytes broke its walk: it is cut short there, whatever its Exif
            // data (which ends at the thumbnail's end) tells.
            FileEnd how = FileEnd::walkStops;
            if (const uint64_t cut = unendedScanEnd(jpeg, view(), defectsBefore, how)) {
                setEnd(how);
                return cut;
            }
        } else if (jpeg.getScanCount() != 0) {
            // Scans glued from other data reach an end marker too.
            if (const uint64_t broken = undecodableEnd(jpeg, view(), defectsBefore, *this, false)) {
                setEnd(FileEnd::broken);
                return broken;
            }
            end = jpeg.getEndOffset();
        }
        if (end == 0) {
            // An end-of-image before the main image: the thumbnail's end (or
            // any other) is not the photo's; it holds the header read.
            const uint64_t header = headerOnlyEnd(view(), jpeg.getEndOffset());
            if (header != 0) setEnd(FileEnd::broken);
            return header;
        }
    }

    if (tiffParsed) {
        const FileInf::TiffAnalyzer analyzer(tiff);
        if (analyzer.isSizeComputed()) {
            const uint64_t candidate = m_exifOffset + 10 + analyzer.getSize();
            // An unreadable last byte (often past the medium: no throw, this
            // runs for every candidate) keeps the JPEG's own end.
            const uint8_t* last = candidate > end ? Utils::DataView::fetch(view(), 1, candidate - 1) : nullptr;
            if (last != nullptr && last[0] == 0xD9) end = candidate;
        }
    }

    if (mpfMarker != 0) {
        // The following images of a multi-picture file are those its index
        // names, each checked as a photo of its own; the file is whole when
        // every one is. A photo behind it that the index does not name is
        // another file.
        bool valid = false;
        const std::vector<MpfIndex::Image> images = MpfIndex::followingImages(view(), mpfMarker, valid);
        uint64_t claimed = end;
        bool whole = valid;
        std::vector<uint64_t> checked;
        for (const MpfIndex::Image& image : images) {
            claimed = std::max(claimed, image.start + image.size);
            // An image named again is checked once.
            if (std::find(checked.begin(), checked.end(), image.start) != checked.end()) continue;
            checked.push_back(image.start);
            if (image.start < end || !whole) {
                whole = false;
                continue;
            }
            Utils::SubsetDataView window(&view(), image.start, view().getSize());
            FileEnd how = FileEnd::walkStops;
            const uint64_t size = image.start < view().getSize() ? sizeStream(window, parseLimit, how, *this, true) : 0;
            if (size == 0 || how != FileEnd::marked) {
                whole = false;
                continue;
            }
            end = std::max(end, image.start + size);
        }
        if (!whole) {
            // What the index claims is kept, damaged or cut.
            const uint64_t kept = std::max(end, std::min(claimed, view().getSize()));
            setEnd(claimed > view().getSize() ? FileEnd::cutShort : FileEnd::broken);
            return kept;
        }
    }

    const uint64_t trailer = Utils::findPattern(view(), trailerText, 8, end, end + trailerSearch);
    if (trailer != Utils::patternNotFound) return trailer + 8;

    if (model.find("DYNAX 5D") != std::string::npos) {
        try {
            const uint64_t q = alignUp(end, 1024) + 4;
            const uint8_t* b = Utils::DataView::fetchExact(view(), 2, q);
            if (b[0] == 0xD8 && b[1] == 0xFF) {
                static const uint8_t endOfImage[2] = {0xFF, 0xD9};
                const uint64_t f = findForward(endOfImage, 2, q, q + dynaxSearch);
                if (f != Utils::patternNotFound) return f + 2;
            }
        } catch (...) {
            // No second block.
        }
    }
    return end;
}

}  // namespace ContentRecognition
