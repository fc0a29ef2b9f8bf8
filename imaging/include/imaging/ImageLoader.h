#pragma once
// Turns one found file into a 32-bit bottom-up blue-green-red PixelBuffer,
// with the codec library inside the program or with the external decoder
// program "Pixmorn" (camera raws and other formats the library lacks),
// chosen by the file's type. For a thumbnail the program is first asked for
// the picture embedded in the file; of a JPEG file it gives only the EXIF
// thumbnail, so it is asked only when there is one, and never for the picture.
//
// One loader per producer thread; loadImage runs on that thread. cancel()
// may be called from any thread and stops a running attempt at its next
// step (a running child is killed). A process-wide set of paths keeps two
// loaders from decoding one file at once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "imaging/ImageParseResult.h"

class ProcessRunner;

namespace PicImage {
class PicFile;
class PicImage;
}  // namespace PicImage

namespace Image {

class PixelBuffer;

class ImageLoader {
public:
    static constexpr int32_t kModePreview = 1;
    static constexpr int32_t kModeThumbnail = 2;
    // What one thumbnail or preview may hold, 32-bit pixels counted. Program
    // output larger than that is refused before any allocation.
    static constexpr uint64_t kMaxImageBytes = 268435456;
    // Pixels of a picture decoded inside the program: its 32-bit copy and the
    // codec's own picture (up to 24 bits, twice that for GIF) stay within
    // kMaxImageBytes. The codecs refuse larger pictures before allocating.
    static constexpr uint64_t kMaxDecodedPixels = kMaxImageBytes / 8;
    // Pixels of a thumbnail decoded inside the program: a larger picture is
    // copied as every n-th pixel of every n-th row, the smallest n that fits.
    static constexpr uint64_t kMaxThumbnailPixels = 2048 * 2048;
    // Largest JPEG stream taken from the program.
    static constexpr uint32_t kMaxStreamBytes = 64u << 20;
    static constexpr const char* kProgramName = "Pixmorn";
    // Wall-clock time one run of the program may take before it is ended,
    // also when it waits without using processor time.
    static constexpr std::chrono::milliseconds kProgramTimeLimit{60000};

    enum class Route { Neither, Internal, Program, Both };

    explicit ImageLoader(std::string programPath);
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // The executable's folder + "/Pixmorn".
    static std::string defaultProgramPath();
    // How a file type is decoded; only image types have a route.
    static Route routeOf(uint32_t type);
    // The EXIF orientation (1 to 8) a file of this type is shown turned by
    // as its thumbnail and preview; 0 when it is shown as stored. Reads the
    // file; any thread.
    static uint32_t shownOrientation(uint32_t type, const std::string& path);

    // Mode 2 thumbnail, 1 preview. The buffer is cleared on every failure.
    EImageParseResult loadImage(uint32_t type, const std::string& path, PixelBuffer& buffer, int32_t mode);

    // Box the result will be scaled into (0 x 0: unknown). JPEG data is then
    // decoded with DCT scaling to the smallest size that still covers the
    // fitted box, which the area average then shrinks.
    void setTargetBox(int32_t width, int32_t height);

    // Later loads give only the file's own picture data, never a preview the
    // file embeds (an EXIF thumbnail): for a file that is not whole, whose
    // embedded preview would look whole.
    void setOwnPictureOnly(bool only) { m_ownPictureOnly = only; }

    // Time limit of each later program run (kProgramTimeLimit by default).
    void setProgramTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    void cancel() { m_cancel.store(true); }
    // The own flag (cleared by every loadImage) or the owner's stop flag.
    bool isCanceled() const { return m_cancel.load() || (m_stop && m_stop->load()); }
    // A flag of the owner's that loadImage never clears (a producer's
    // shutdown), so a stop set just before an attempt is not lost. The flag
    // must outlive the loader.
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    const std::string& getProgramPath() const { return m_programPath; }

    // Blocks (polling every 10 ms) until no other loader decodes the path.
    static void lockFile(const std::string& path);
    static void unlockFile(const std::string& path);

    EImageParseResult extractEmbeddedThumbnail(const std::string& path, PixelBuffer& buffer);
    EImageParseResult decodeWithPixmorn(const std::string& path, PixelBuffer& buffer, int32_t mode);
    EImageParseResult decodeInternally(PixelBuffer& buffer, const std::string& path);

private:
    // Starts a run and its wall clock.
    bool startProgram(ProcessRunner& runner, const std::string& path, bool embedded);
    // Ends the child when canceled or past its time limit; true when it was ended.
    bool stopIfDue(ProcessRunner& runner);
    bool runStopped() const { return m_timedOut || isCanceled(); }
    EImageParseResult decodeJpegStream(ProcessRunner& runner, const uint8_t* header, uint32_t headerSize,
                                       PixelBuffer& buffer);
    EImageParseResult readPnmData(ProcessRunner& runner, const uint8_t* first, uint32_t firstSize,
                                  uint32_t channels, PixelBuffer& buffer);
    // Copies a decoded image into the buffer as 32-bit rows (sampled down to
    // kMaxThumbnailPixels while a thumbnail is loaded); false on cancel,
    // above kMaxDecodedPixels or a size the buffer refuses (the buffer is then cleared).
    bool copyImage(const PicImage::PicImage& image, PixelBuffer& buffer);
    bool sampleImage(const PicImage::PicImage& image, uint32_t step, PixelBuffer& buffer);
    // The JPEG scale denominator (1, 2, 4, 8) for the target box.
    uint8_t jpegScaleFor(PicImage::PicFile& file) const;

    std::string m_programPath;
    std::atomic<bool> m_cancel{false};
    const std::atomic<bool>* m_stop = nullptr;
    int32_t m_boxWidth = 0;
    int32_t m_boxHeight = 0;
    // loadImage is making a thumbnail.
    bool m_thumbnail = false;
    bool m_ownPictureOnly = false;
    std::chrono::milliseconds m_timeLimit = kProgramTimeLimit;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_timedOut = false;
    // EXIF orientation of the file being loaded (0: none).
    uint32_t m_orientation = 0;
};

}  // namespace Image
