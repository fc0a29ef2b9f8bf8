#pragma once
// An image file served through FUSE (the unreadable_image_fs helper) on a
// fresh folder for the object's lifetime, with `length` bytes from `first`
// that cannot be read (EIO, or `error`, each read of them answered after
// `hangMs`), as a failing card's blocks; with Fault::hang reads of them hang
// instead, as a card that stops answering, until release() (or the end of the
// object); with Fault::failWhile they fail (after `hangMs`) until release(),
// and are served from then on, as a card that comes back; with
// Fault::failOnce each 512-byte sector of them fails its first read only
// (after `hangMs`); with Fault::failFirstAsk each read request touching them
// fails the first time that very request is asked (after `hangMs`) and is
// served when asked again. path() is empty when the mount could not be made (no helper, no
// /dev/fuse, no right to mount); tests then skip. With several ranges, the
// server logs every read request it answers: requests().
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ScratchFolder.h"
#include "testsupport/ServedImage.h"

namespace UnreadableImageDetail {

// The server's own files: the one whose presence holds a hanging card's reads
// (none when `hang` is false), and its log of requests; made before the
// server starts, so it is a base constructed ahead of the served image.
struct ServerFiles {
    explicit ServerFiles(bool hang) {
        if (folder.path().empty()) return;
        logPath = folder.path() + "/requests";
        if (!hang) return;
        flagPath = folder.path() + "/hang";
        if (FILE* flag = std::fopen(flagPath.c_str(), "w")) std::fclose(flag);
    }
    void remove() const {
        if (!flagPath.empty()) ::unlink(flagPath.c_str());
    }

    ScratchFolder folder;
    std::string flagPath;
    std::string logPath;
};

// The helper's arguments but its mount point, which the served image adds;
// `firsts` and `lengths` are numbers, or lists of them separated by commas.
inline std::vector<std::string> arguments(const std::string& hangFlag, const std::string& image,
                                          const std::string& firsts, const std::string& lengths, int error,
                                          long hangMs, bool once = false, bool failing = false,
                                          const std::string& log = {}, bool firstAsk = false,
                                          uint32_t sectorSize = 512) {
    std::vector<std::string> arguments;
    if (!log.empty()) arguments = {"--log", log};
    if (!hangFlag.empty()) arguments.insert(arguments.end(), {failing ? "--fail-while" : "--hang-while", hangFlag});
    if (once) arguments.push_back(sectorSize == 512 ? "--fail-once" : "--fail-once=" + std::to_string(sectorSize));
    if (firstAsk) arguments.push_back("--fail-first-ask");
    for (const std::string& argument : {image, firsts, lengths, std::to_string(error), std::to_string(hangMs)})
        arguments.push_back(argument);
    return arguments;
}

// The byte ranges' starts, or their lengths, as the helper's list.
template <typename Field>
std::string listOf(const std::vector<std::pair<uint64_t, uint64_t>>& ranges, Field field) {
    std::string list;
    for (const auto& range : ranges) list += (list.empty() ? "" : ",") + std::to_string(field(range));
    return list;
}

}  // namespace UnreadableImageDetail

class UnreadableImage : private UnreadableImageDetail::ServerFiles, public ServedImage {
public:
    enum class Fault { fail, hang, failOnce, failWhile, failFirstAsk };

    UnreadableImage(const std::string& helper, const std::string& image, uint64_t first, uint64_t length,
                    int error = EIO, long hangMs = 0)
        : ServerFiles(false),
          ServedImage(helper, image,
                      UnreadableImageDetail::arguments({}, image, std::to_string(first), std::to_string(length),
                                                       error, hangMs)) {}
    UnreadableImage(const std::string& helper, const std::string& image, uint64_t first, uint64_t length,
                    Fault fault, long hangMs = 0)
        : UnreadableImage(helper, image, {{first, length}}, fault, hangMs) {}
    // Several byte ranges, each (first, length), failing alike; with
    // Fault::failOnce, in sectors of `sectorSize` bytes (a card of 4096-byte
    // sectors fails each of those once, not each 512 bytes in it).
    UnreadableImage(const std::string& helper, const std::string& image,
                    const std::vector<std::pair<uint64_t, uint64_t>>& ranges, Fault fault, long hangMs = 0,
                    uint32_t sectorSize = 512)
        : ServerFiles(fault == Fault::hang || fault == Fault::failWhile),
          ServedImage(helper, image,
                      UnreadableImageDetail::arguments(
                          ServerFiles::flagPath, image,
                          UnreadableImageDetail::listOf(ranges, [](const auto& r) { return r.first; }),
                          UnreadableImageDetail::listOf(ranges, [](const auto& r) { return r.second; }), EIO,
                          hangMs, fault == Fault::failOnce, fault == Fault::failWhile, ServerFiles::logPath,
                          fault == Fault::failFirstAsk, sectorSize)) {}
    // The hanging reads end before the mount is taken away.
    ~UnreadableImage() { release(); }

    // Hanging (or, with Fault::failWhile, failing) reads are served from now on.
    void release() { ServerFiles::remove(); }

    // A read request the server answered: bytes [offset, offset + length),
    // served (error 0) or failed with `error`.
    struct Request {
        uint64_t offset;
        uint64_t length;
        int error;
    };
    // Those answered so far, as answered (several ranges only).
    std::vector<Request> requests() const {
        std::vector<Request> answered;
        std::ifstream log(ServerFiles::logPath);
        Request request{};
        while (log >> request.offset >> request.length >> request.error) answered.push_back(request);
        return answered;
    }
};
