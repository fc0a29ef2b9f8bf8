// The format dispatch of the image object and the entry points around it.
#include <cctype>
#include <cstring>

#include "framework/Utf.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicImageBMP.h"
#include "imaging/codecs/PicImageGIF.h"
#include "imaging/codecs/PicImageICO.h"
#include "imaging/codecs/PicImageJPG.h"
#include "imaging/codecs/PicImagePNG.h"
#include "imaging/codecs/PicImagePCX.h"
#include "imaging/codecs/PicImageTGA.h"
#include "imaging/codecs/PicImageTIF.h"
#include "imaging/codecs/PicImageWBMP.h"
#include "imaging/codecs/PicImageWMF.h"
#include "imaging/codecs/PicMemFile.h"

namespace PicImage {

// BMP and JPEG first: they are the most common finds.
const uint32_t PicImage::kDecodeOrder[10] = {FormatBMP, FormatJPG, FormatICO, FormatGIF, FormatPNG,
                                             FormatTIF, FormatTGA, FormatPCX, FormatWBMP, FormatWMF};

// Ties a format number to its codec class. A number without a class gives null, which callers must
// check before use.
std::unique_ptr<PicImage> PicImage::MakeCodec(uint32_t type) {
    switch (type) {
        case FormatBMP: return std::make_unique<PicImageBMP>();
        case FormatGIF: return std::make_unique<PicImageGIF>();
        case FormatJPG: return std::make_unique<PicImageJPG>();
        case FormatPNG: return std::make_unique<PicImagePNG>();
        case FormatICO: return std::make_unique<PicImageICO>();
        case FormatTIF: return std::make_unique<PicImageTIF>();
        case FormatTGA: return std::make_unique<PicImageTGA>();
        case FormatPCX: return std::make_unique<PicImagePCX>();
        case FormatWBMP: return std::make_unique<PicImageWBMP>();
        case FormatWMF: return std::make_unique<PicImageWMF>();
        default: return nullptr;
    }
}

bool PicImage::Decode(PicFile*) {
    SetLastError("Decode: Unknown or wrong format");
    return false;
}

bool PicImage::Encode(PicFile*) {
    SetLastError("Encode: Unknown format");
    return false;
}

bool PicImage::EncodeMulti(PicFile*, PicImage**, int32_t) {
    SetLastError("Multipage Encode, Unsupported operation for this format");
    return false;
}

bool PicImage::Decode(PicFile* file, uint32_t format) { return DecodeWith(file, format, &PicImage::MakeCodec); }

// Runs the decoder on a separate codec object and takes its picture over on success, so the
// current pixels are not decoded into directly. FormatUnknown tries the formats in kDecodeOrder
// until one accepts the file; the messages of codecs that fail on the way are dropped. The maker
// may leave formats out by returning null, which skips them while probing and is an error when the
// format is named.
bool PicImage::DecodeWith(PicFile* file, uint32_t format, const CodecMaker& make) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (format == FormatUnknown) {
        // The picture may start anywhere in the file, so attempts go back to this offset and not
        // to 0.
        const int32_t start = file->Tell();
        for (const uint32_t id : kDecodeOrder) {
            std::unique_ptr<PicImage> codec = make(id);
            if (!codec) continue;
            codec->CopySettingsFrom(*this);
            if (codec->Decode(file)) return TakeOver(*codec, true);
            // Every codec starts where the dispatch found the file.
            file->Seek(start, 0);
        }
        SetLastError("Decode: Unknown or wrong format");
        return false;
    }
    if (format > FormatWMF) {
        SetLastError("Decode: Unknown or wrong format");
        return false;
    }
    std::unique_ptr<PicImage> codec = make(format);
    if (!codec) {
        SetLastError("Decode: Unknown or wrong format");
        return false;
    }
    // Must come before Decode, as a codec works from its own settings: the GIF decoder reads the
    // wanted frame and the escape value there.
    codec->CopySettingsFrom(*this);
    if (codec->Decode(file)) return TakeOver(*codec, true);
    SetLastError(codec->GetLastError());
    // A decode that failed because of its frame number still reports how many frames there are.
    // The GIF decoder sets frameCount before it checks the number, so asking for frame 7 of 3
    // fails but leaves 3 here.
    if (format == FormatGIF || format == FormatICO || format == FormatTIF) info.frameCount = codec->info.frameCount;
    return false;
}

bool PicImage::DecodeFile(FILE* stream, uint32_t format) {
    PicIOFile file(stream);
    return Decode(stream ? &file : nullptr, format);
}

bool PicImage::DecodeMemory(const uint8_t* bytes, uint32_t size) {
    // PicMemFile is given a signed 32-bit size, and a length of 0x80000000 would turn negative.
    if (!bytes || size == 0 || size > 0x7FFFFFFF) {
        SetLastError("invalid or empty buffer");
        return false;
    }
    // The file only reads: the caller's bytes are never written.
    PicMemFile file(const_cast<uint8_t*>(bytes), int32_t(size));
    // The format is fixed to JPEG, and no probing follows when that codec refuses the data.
    return Decode(&file, FormatJPG);
}

// A format from 1 to 10 is tried first; when that fails, the file is opened again and the formats
// are probed, so a wrong extension need not prevent loading. If probing fails too, the message of
// the first attempt is put back, because it concerns the format the caller named.
bool PicImage::Load(const char* path, uint32_t format) {
    if (format >= 1 && format <= 10) {
        PicIOFile file;
        if (!file.Open(path, "rb")) {
            SetLastError("Load: can't open the file");
            return false;
        }
        if (Decode(&file, format)) return true;
    }
    char remembered[sizeof info.lastError];
    std::memcpy(remembered, info.lastError, sizeof remembered);
    PicIOFile file;
    if (!file.Open(path, "rb")) {
        SetLastError("Load: can't open the file");
        return false;
    }
    if (Decode(&file, FormatUnknown)) return true;
    if (format != FormatUnknown) std::memcpy(info.lastError, remembered, sizeof remembered);
    return false;
}

bool PicImage::Load(const std::u16string& path, uint32_t format) {
    return Load(Utils::toUTF8(path).c_str(), format);
}

// Escape -1 asks a codec to stop after the header: the GIF decoder then sets size and type and
// returns before reading frames. The type is cleared first so that one left from an earlier
// picture can't match, and a format of 0 fails in any case.
bool PicImage::CheckFormat(PicFile* file, uint32_t format) {
    info.type = 0;
    info.escape = -1;
    return Decode(file, format) && info.type != 0 && info.type == format;
}

bool PicImage::CheckFormat(const uint8_t* bytes, uint32_t size, uint32_t format) {
    if (!bytes || size == 0 || size > 0x7FFFFFFF) {
        SetLastError("invalid or empty buffer");
        return false;
    }
    PicMemFile file(const_cast<uint8_t*>(bytes), int32_t(size));
    return CheckFormat(&file, format);
}

// Compares the first three letters without regard to case, so JPEG, tiff and wbmp match as jpe,
// tif and wbm. The extension must come without its dot: .jpg would be compared as .jp and stay
// unknown.
uint32_t PicImage::GetTypeIdFromExtension(const char* extension) {
    if (!extension || std::strlen(extension) < 3) return FormatUnknown;
    char e[4];
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative.
    for (int i = 0; i < 3; ++i) e[i] = char(std::tolower(static_cast<unsigned char>(extension[i])));
    e[3] = 0;
    static const struct {
        const char* ext;
        uint32_t id;
    } table[] = {{"bmp", FormatBMP}, {"jpg", FormatJPG}, {"jpe", FormatJPG}, {"jfi", FormatJPG},
                 {"gif", FormatGIF}, {"png", FormatPNG}, {"ico", FormatICO}, {"cur", FormatICO},
                 {"tif", FormatTIF}, {"tga", FormatTGA}, {"pcx", FormatPCX}, {"wbm", FormatWBMP},
                 {"wmf", FormatWMF}, {"emf", FormatWMF}};
    for (const auto& row : table)
        if (std::strcmp(e, row.ext) == 0) return row.id;
    return FormatUnknown;
}

bool PicImage::Encode(PicFile* file, uint32_t format) {
    std::unique_ptr<PicImage> codec = format >= 1 && format <= 10 ? MakeCodec(format) : nullptr;
    if (!codec) {
        SetLastError("Encode: Unknown format");
        return false;
    }
    // The codec works on a view: destroying it frees nothing of this image.
    codec->ShareFrom(*this);
    if (codec->Encode(file)) return true;
    // The codec is destroyed on return, so its message has to be copied out first.
    SetLastError(codec->GetLastError());
    return false;
}

bool PicImage::Encode(FILE* stream, uint32_t format) {
    PicIOFile file(stream);
    if (!stream) {
        SetLastError("null file handler");
        return false;
    }
    return Encode(&file, format);
}

bool PicImage::Encode(PicFile* file, PicImage** images, int32_t count, uint32_t format) {
    std::unique_ptr<PicImage> codec;
    if (format == FormatTIF || format == FormatGIF || format == FormatICO) codec = MakeCodec(format);
    if (!codec) {
        SetLastError("Multipage Encode, Unsupported operation for this format");
        return false;
    }
    codec->ShareFrom(*this);
    if (codec->EncodeMulti(file, images, count)) return true;
    SetLastError(codec->GetLastError());
    return false;
}

// An empty list or a null first entry gives the caller's own text noImages; a null further on
// gives Bad image pointer.
bool PicImage::checkImageList(PicFile* file, PicImage** images, int32_t count, const char* noImages) {
    if (!file) {
        SetLastError("invalid file pointer");
        return false;
    }
    if (!images || count < 1 || !images[0]) {
        SetLastError(noImages);
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!images[i]) {
            SetLastError("Bad image pointer");
            return false;
        }
        if (!images[i]->IsValid()) {
            SetLastError("Empty image");
            return false;
        }
    }
    return true;
}

// Opening with wb empties an existing file before encoding starts, so a failed Save does not keep
// the old contents.
bool PicImage::Save(const char* path, uint32_t format) {
    PicIOFile file;
    if (!file.Open(path, "wb")) {
        SetLastError("Save: can't create the file");
        return false;
    }
    // Close runs below whether or not encoding worked, but its failure is reported just for an
    // encoded file; otherwise it would overwrite the encoder's message.
    const bool encoded = Encode(&file, format);
    // A failed close means the data may not have reached the disk.
    if (!file.Close() && encoded) {
        SetLastError("Save: can't write the file");
        return false;
    }
    return encoded;
}

bool PicImage::Save(const std::u16string& path, uint32_t format) {
    return Save(Utils::toUTF8(path).c_str(), format);
}

// The pointer must come in null, as it is overwritten and an old block would be lost. On success
// the caller receives the block and its size.
bool PicImage::EncodeToMemory(uint8_t*& buffer, int32_t& size, uint32_t format) {
    if (buffer) {
        SetLastError("the buffer must be empty");
        return false;
    }
    PicMemFile file;
    file.OpenBuffer();
    if (!Encode(&file, format)) return false;
    size = file.Size();
    buffer = file.Buffer(true);
    if (!buffer) size = -1;
    return true;
}

bool PicImage::EncodeToRgba(uint8_t*& buffer, int32_t& size, bool flip) {
    if (buffer) {
        SetLastError("the buffer must be empty");
        return false;
    }
    if (CheckNullImage()) return false;
    PicMemFile file;
    if (!file.OpenBuffer()) {
        SetLastError("null file handler");
        return false;
    }
    for (int32_t i = 0; i < header.height; ++i) {
        // Row 0 is the bottom row, so flip gives the top row first: with three rows the order is
        // 2, 1, 0.
        const int32_t y = flip ? header.height - 1 - i : i;
        for (int32_t x = 0; x < header.width; ++x) {
            const RGBQuad c = GetPixelColorUnchecked(x, y);
            const uint8_t rgba[4] = {c.red, c.green, c.blue, c.reserved};
            if (file.Write(rgba, 1, 4) != 4) {
                SetLastError("PicImage::Create can't allocate memory");
                return false;
            }
        }
    }
    size = file.Size();
    buffer = file.Buffer(true);
    return true;
}

}  // namespace PicImage
