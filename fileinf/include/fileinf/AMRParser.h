#pragma once
// Narrow-band AMR speech files ("#!AMR" and a line feed, then frames): walks
// the frame header bytes to find the end, and derives bit rate and duration
// from 100 frames on (a frame without data counts as 20 ms of silence).
// Sets no FileType (the handler does).
//
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>

#include "fileinf/Parser.h"

namespace FileInf {

class AMRParser : public Parser {
public:
    // A parser over the whole view.
    explicit AMRParser(Utils::DataView* view);
    ~AMRParser() override;

    uint32_t getBitRate() const { return m_bitRate; }  // bits/s; 0 = fewer than 100 frames
    float getDuration() const { return m_duration; }   // seconds; 0 = fewer than 100 frames

protected:
    // Always 0: the walk ends at a frame without the quality bit, of a type
    // from 9 to 14 (15, no data, is a header alone), with a padding bit set
    // in its header byte (bits 7, 1 and 0), or where the data ends; the end
    // offset is past the last frame. A frame whose last byte has a padding
    // bit set (the low bits that fill its speech bits to whole bytes) is the
    // last one: a file cut in it keeps it.
    int doParse() override;
    void reset() override;

private:
    uint32_t m_bitRate = 0;
    float m_duration = 0;
};

}  // namespace FileInf
