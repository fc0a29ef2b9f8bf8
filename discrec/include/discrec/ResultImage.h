#pragma once
// A finished disc image ready to be written: its exact size, and the stream the
// recording library reads it from. Made by FileSystem::createResultImage.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/ResultCode.h"

namespace DiscRec {

class ResultImage {
public:
    struct Impl;
    explicit ResultImage(std::unique_ptr<Impl> impl);
    ~ResultImage();
    ResultImage(const ResultImage&) = delete;
    ResultImage& operator=(const ResultImage&) = delete;

    uint64_t getSizeBytes() const;
    // Size in 2048-byte blocks.
    uint32_t getTotalBlocks() const;

    // The image's data source for the recording library (a libisofs burn
    // source, which libburn reads as its own). Valid while this object lives;
    // read once.
    void* getBurnSource() const;

    // resOK when every added file still has the size and modification time it
    // had when it was added; else resNotFound (gone) or resIOError (changed),
    // and `path` names the file.
    ResultCode verifySources(std::string& path) const;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace DiscRec
