/*
 * Decodes and encodes JPEG pictures through libjpeg, with a PicJpegStream standing between the
 * library and the caller's PicFile. Decode scans the file for EXIF data into summary, rewinds, and
 * lets decodeImage fill the picture. Encode lets encodeImage write a plain stream, then rewrites
 * it with the held EXIF data if there is some. Both workers install the same error manager, so a
 * libjpeg error lands in their setjmp branch, which destroys the libjpeg object and returns false
 * with the message in info.lastError. While decoding, an info.escape of -1 stops after the header
 * and other nonzero values cancel between rows.
 */
#include "imaging/codecs/PicImageJPG.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "ClampedWhole.h"
#include "PicJpegStream.h"
#include "imaging/codecs/PicFile.h"
#include "imaging/codecs/PicRowCursor.h"

namespace PicImage {

namespace {

// libjpeg's standard error manager whose error exit formats the message into
// the image's error text and jumps back to the running decode or encode.
struct ErrorManager {
    // Must stay the first member: libjpeg holds a pointer to this part alone, and errorExit casts
    // that pointer back to the whole ErrorManager.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char* target;  // 256 chars
};

[[noreturn]] void errorExit(j_common_ptr cinfo) {
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    // strncpy adds no terminator when the text fills all 255 places, so the last byte is set by
    // hand.
    std::strncpy(manager->target, message, 255);
    manager->target[255] = 0;
    std::longjmp(manager->jump, 1);
}

// Warnings (a truncated stream) are counted by libjpeg, not printed.
void silentOutput(j_common_ptr) {}

// Points slot, the err field of a libjpeg object, at the manager. jpeg_std_error fills the whole
// table, so the replacements have to come after it. Call this before creating the object, because
// creation can already raise an error.
void setUpErrors(ErrorManager& manager, char* target, jpeg_error_mgr*& slot) {
    slot = jpeg_std_error(&manager.pub);
    manager.pub.error_exit = errorExit;
    manager.pub.output_message = silentOutput;
    manager.target = target;
}

// libjpeg's working memory beyond the picture itself (progressive
// coefficients); a stream claiming more fails with its memory error.
constexpr long kMaxLibjpegMemory = 1L << 30;

}  // namespace

// Zeroed so that isExif reads false until a block has been found; Encode relies on that to skip
// its EXIF pass.
PicImageJPG::PicImageJPG() : PicImage(FormatJPG) { std::memset(&summary, 0, sizeof summary); }

PicImageJPG::~PicImageJPG() = default;

bool PicImageJPG::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    exif = std::make_unique<PicExif>(&summary);
    // The EXIF scan moves the file position, so the start is kept and restored for libjpeg, which
    // has to see the stream from its first byte.
    const int32_t start = file->Tell();
    exif->readSegments(file, PicExif::ReadExif);
    file->Seek(start, 0);
    return decodeImage(file, summary.isExif);
}

// Nothing with a destructor may be created after the setjmp below: the
// error exit jumps back over libjpeg's frames into this one.
bool PicImageJPG::decodeImage(PicFile* file, bool isExif) {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    PicJpegStream stream(file);
    setUpErrors(errors, info.lastError, cinfo.err);
    // setjmp yields 0 on the way in and 1 when errorExit jumps back. The stream was built before
    // this point, so its destructor still runs on this return.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxLibjpegMemory;
    stream.attachSource(&cinfo);
    jpeg_read_header(&cinfo, TRUE);

    // These settings belong between jpeg_read_header, which fills in the defaults they override,
    // and jpeg_calc_output_dimensions, which depends on them.
    const uint32_t options = GetCodecOption(FormatJPG);
    if (options & DecGrey) cinfo.out_color_space = JCS_GRAYSCALE;
    if (options & DecQuantize) {
        cinfo.quantize_colors = TRUE;
        // The quality setting doubles as the palette size here: a value of 64 asks for at most 64
        // colours.
        cinfo.desired_number_of_colors = GetJpegQuality();
    }
    if (options & DecDither) cinfo.dither_mode = J_DITHER_MODE(ditherMode);
    if (options & DecOnePass) cinfo.two_pass_quantize = FALSE;
    if (options & DecNoFancyUpsampling) cinfo.do_fancy_upsampling = FALSE;
    cinfo.scale_num = 1;
    // A jpegScale of 0 means full size; 4 turns a picture 1600 pixels wide into one of 400.
    cinfo.scale_denom = info.jpegScale ? info.jpegScale : 1;
    // Colour straight in the image's blue-green-red order.
    if (cinfo.out_color_space == JCS_RGB && !cinfo.quantize_colors) cinfo.out_color_space = JCS_EXT_BGR;

    // Works out the output size and component count without starting decompression, so both the
    // header-only return and Create can use them.
    jpeg_calc_output_dimensions(&cinfo);
    if (info.escape == -1) {
        SetHeaderSize(int32_t(cinfo.output_width), int32_t(cinfo.output_height));
        info.type = FormatJPG;
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    // The picture first: a stream claiming a huge size fails here, before
    // libjpeg allocates anything for it.
    if (!Create(8 * uint32_t(cinfo.output_components), cinfo.output_width, cinfo.output_height, FormatJPG)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);

    // EXIF resolution takes precedence: when there is a block, the density fields of the JPEG
    // header are not consulted.
    if (isExif) {
        // An EXIF resolution of 0 leaves the default in place.
        if (summary.xResolution != 0 && summary.resolutionUnit != 0)
            SetXDpi(clampedWhole(double(summary.xResolution) / summary.resolutionUnit));
        if (summary.yResolution != 0 && summary.resolutionUnit != 0)
            SetYDpi(clampedWhole(double(summary.yResolution) / summary.resolutionUnit));
    } else {
        switch (cinfo.density_unit) {
            case 0:
                // Unit 0 carries only a ratio. With xDpi at 96 and densities of 1 and 2, the
                // vertical value becomes 192; a zero in either field leaves it alone.
                if (cinfo.X_density && cinfo.Y_density)
                    SetYDpi(clampedWhole(info.xDpi * (double(cinfo.Y_density) / cinfo.X_density)));
                break;
            case 2:
                // Dots per centimetre become dots per inch, rounded: 38 * 2.54 + 0.5 is 97.02,
                // giving 97.
                SetXDpi(int32_t(std::floor(cinfo.X_density * 2.54 + 0.5)));
                SetYDpi(int32_t(std::floor(cinfo.Y_density * 2.54 + 0.5)));
                break;
            default:
                SetXDpi(cinfo.X_density);
                SetYDpi(cinfo.Y_density);
                break;
        }
    }

    if (cinfo.out_color_space == JCS_GRAYSCALE && !cinfo.quantize_colors) {
        SetGreyPalette();
    } else if (cinfo.quantize_colors) {
        // Known only after jpeg_start_decompress, and possibly fewer than were asked for.
        const uint32_t colours = uint32_t(cinfo.actual_number_of_colors);
        // Quantized output was kept out of the switch to blue-green-red above, so rows 0, 1 and 2
        // of the colormap are red, green and blue. A grey colormap has only row 0, which then
        // serves for all three.
        if (cinfo.out_color_components == 3)
            SetPalette(colours, cinfo.colormap[0], cinfo.colormap[1], cinfo.colormap[2]);
        else
            SetPalette(colours, cinfo.colormap[0], cinfo.colormap[0], cinfo.colormap[0]);
        ShrinkPalette(colours);
    }

    const uint32_t stride = cinfo.output_width * uint32_t(cinfo.output_components);
    // Taken from libjpeg's image pool rather than a vector, so that destroying the object frees it
    // on the error path too.
    JSAMPARRAY scanline = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, stride, 1);
    PicRowCursor cursor(this);
    cursor.ToTop();
    const bool cmyk = cinfo.output_components == 4 && !cinfo.quantize_colors;
    const uint32_t rowBytes = GetEffectiveWidth();
    // jpeg_read_scanlines advances output_scanline, which is what ends this loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        if (info.escape) {
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        jpeg_read_scanlines(&cinfo, scanline, 1);
        info.progress = int32_t(cinfo.output_scanline);
        if (cmyk) {
            // Inverted ink values as libjpeg delivers Adobe CMYK: k x ink / 255.
            uint8_t* row = cursor.CurrentRow();
            const uint8_t* s = scanline[0];
            for (uint32_t x3 = 0, x4 = 0; x3 + 3 <= rowBytes && x4 + 4 <= stride; x3 += 3, x4 += 4) {
                // With k at 200 and an ink value of 100, the result is 20000 / 255 = 78. A k of 0
                // gives black whatever the inks are.
                const uint32_t k = s[x4 + 3];
                row[x3] = uint8_t(k * s[x4 + 2] / 255);
                row[x3 + 1] = uint8_t(k * s[x4 + 1] / 255);
                row[x3 + 2] = uint8_t(k * s[x4] / 255);
            }
        } else {
            cursor.WriteRow(scanline[0], int32_t(stride));
        }
        cursor.RowDown();
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool PicImageJPG::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    if (GetNumColors() && !IsGreyScale()) {
        SetLastError("JPEG can save only RGB or GreyScale images");
        return false;
    }
    // The EXIF pass below goes back to this position and reads the new stream again, so the file
    // must allow reading and seeking as well as writing.
    const int32_t start = file->Tell();
    if (!encodeImage(file)) return false;

    if (exif && summary.isExif) {
        // The stream just written, again, behind the held EXIF block and comment.
        exif->keepExifAndComment();
        file->Seek(start, 0);
        exif->readSegments(file, PicExif::ReadImage);
        file->Seek(start, 0);
        if (!exif->writeSegments(file)) {
            SetLastError(exif->lastError());
            return false;
        }
    }
    return true;
}

// As decodeImage: nothing with a destructor after the setjmp.
bool PicImageJPG::encodeImage(PicFile* file) {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    PicJpegStream stream(file);
    // Built before the setjmp so that it is released on the error return as well.
    std::vector<JSAMPLE> row(GetEffectiveWidth() + 8);
    setUpErrors(errors, info.lastError, cinfo.err);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    stream.attachDestination(&cinfo);

    const bool grey = GetNumColors() != 0;
    cinfo.image_width = GetWidth();
    cinfo.image_height = GetHeight();
    cinfo.input_components = grey ? 1 : 3;
    // The rows are blue-green-red already.
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // Chooses its defaults from in_color_space, so that field has to be set first, and the options
    // below have to follow or they would be overwritten.
    jpeg_set_defaults(&cinfo);

    const uint32_t options = GetCodecOption(FormatJPG);
    if (options & EncArithmetic) cinfo.arith_code = TRUE;
    if (options & EncOptimize) cinfo.optimize_coding = TRUE;
    if (options & EncGrey) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    if (options & EncSmoothing) cinfo.smoothing_factor = smoothing;
    jpeg_set_quality(&cinfo, GetJpegQuality(), (options & EncBaseline) ? TRUE : FALSE);
    if (options & EncProgressive) jpeg_simple_progression(&cinfo);
    // Sampling is set after jpeg_set_colorspace, which resets the factors. The default 2 by 2
    // stores one colour sample for four pixels; if both subsample options are on, 1x1 wins. Grey
    // output has one component and skips this.
    if (cinfo.num_components == 3) {
        int h = 2, v = 2;
        if (options & EncSubsample2x1) v = 1;
        if (options & EncSubsample1x1) h = v = 1;
        cinfo.comp_info[0].h_samp_factor = h;
        cinfo.comp_info[0].v_samp_factor = v;
        for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.density_unit = 1;
    cinfo.X_density = uint16_t(info.xDpi);
    cinfo.Y_density = uint16_t(info.yDpi);

    jpeg_start_compress(&cinfo, TRUE);
    JSAMPROW rows[1] = {row.data()};
    // Row 0 is the bottom of the picture while JPEG starts at the top, so the rows are taken from
    // the last index down.
    for (int32_t y = int32_t(GetHeight()) - 1; y >= 0; --y) {
        std::memcpy(row.data(), GetRow(y), GetEffectiveWidth());
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace PicImage
