#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>

// One block of decoded audio in the global audio format (48 kHz, 2
// interleaved 32-bit float channels, media/MediaTime.h), with inclusive start
// and end times in microseconds (the next block starts at endTime + 1).
//
// Built and filled on the audio decode thread (or made as a gap filler by the
// frame cache), then only read by its other holders. Always held in
// std::shared_ptr and never copied.
class AudioFrame
{
public:
    // Unless isEmpty, data becomes sizeBytes zero bytes (silence until the
    // caller fills it); a gap filler (isEmpty) holds no data at all.
    AudioFrame(uint64_t sizeBytes, int64_t startTime, int64_t endTime, int sampleFrames,
               bool isEmpty);

    AudioFrame(const AudioFrame&) = delete;
    AudioFrame& operator=(const AudioFrame&) = delete;

    QByteArray data;        // interleaved samples; empty for a gap filler
    uint64_t sizeBytes = 0; // audio bytes the block stands for
    int64_t startTime = 0;  // µs, first sample
    int64_t endTime = 0;    // µs, inclusive
    int sampleFrames = 0;   // sample frames (one sample per channel) in data
    bool isEmpty = false;   // gap filler: silence of sizeBytes, no data
};

using AudioFramePtr = std::shared_ptr<AudioFrame>;
