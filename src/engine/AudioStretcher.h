#pragma once

#include "media/MediaTime.h"

#include <QByteArray>
#include <QObject>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// Changes the speed of played audio without changing its pitch.
//
// Wraps one Rubber Band stretcher in real-time mode with the finer (R3)
// engine and converts between byte buffers in the global audio format
// (48 kHz, interleaved float stereo; media/MediaTime.h) and the library's
// per-channel arrays. All counts are whole sample frames.
//
// Timing: after Reset, output frame k corresponds to input frame
// k × speed (the library's start delay is dropped from the output, its
// preferred start pad fed in front of the input), so stretched audio keeps
// in step with the playback clock. The library needs some input beyond the
// frames it has given out (its look-ahead, a few thousand input frames); Fill
// reads that ahead on its own and afterwards reads about speed × the frames
// asked for, so neither the input read nor the waiting output grows over a
// long run.
//
// Lives on the audio-output worker thread together with its feeder, which
// makes every call; no locks.
class AudioStretcher : public QObject
{
    Q_OBJECT

public:
    // Reads up to `frames` sample frames of input in the global format;
    // fewer (or none) when the source has no more at the moment.
    using InputReader = std::function<QByteArray(int64_t frames)>;

    explicit AudioStretcher(QObject* parent = nullptr);
    ~AudioStretcher() override;

    // Stores the speed (clamped to minPlaybackSpeed..maxPlaybackSpeed; not a
    // number reads as 1) and sets the library's time ratio to its reciprocal.
    void SetPlaybackMultiplier(float speed);
    float GetPlaybackMultiplier() const;

    // Drops all history and queued audio and primes the library with its
    // start pad, so the next input is the start of the output. Call after
    // setting the speed, whenever the read position is set anew.
    void Reset();

    // Appends interleaved float bytes; a trailing partial sample frame is
    // ignored.
    void AddInput(const QByteArray& bytes);
    // Feeds all queued input to the library and collects its output.
    void Process();

    // Sample frames of stretched output waiting to be taken.
    int64_t GetOutputFrameCount() const;
    // Appends all waiting output to `bytes` (interleaved float).
    void TakeOutput(QByteArray* bytes);
    // Appends at most `maxFrames` frames of the waiting output; returns the
    // number appended. The rest waits for the next call.
    int64_t TakeOutput(QByteArray* bytes, int64_t maxFrames);

    // Input frames to read next towards `outputFrames` waiting output frames:
    // speed × the missing frames, rounded up; 0 when enough is waiting.
    int64_t InputFramesFor(int64_t outputFrames) const;
    // Reads and stretches input until at least `outputFrames` frames wait or
    // the reader runs dry; returns the frames waiting. Bounded work per call.
    int64_t Fill(int64_t outputFrames, const InputReader& read);

    // Input frames taken since the last Reset (without the start pad), and
    // output frames produced since then (after the start delay was dropped).
    int64_t GetInputFramesSinceReset() const { return inputFramesSinceReset; }
    int64_t GetOutputFramesSinceReset() const { return outputFramesSinceReset; }

private:
    void AppendRetrieved(size_t frames);

    std::unique_ptr<RubberBand::RubberBandStretcher> rubberBand;
    size_t startPad = 0;
    size_t startDelay = 0; // output frames still to drop after a reset
    float playbackMultiplier = 1.0f;

    std::array<std::vector<float>, audioChannelCount> inputChannels; // deinterleaved input waiting for Process
    std::vector<float> outputSamples;                // interleaved output waiting to be taken
    size_t outputReadFrames = 0;                     // frames of outputSamples already taken
    std::array<std::vector<float>, audioChannelCount> outputChannels; // targets of the library's retrieve

    int64_t inputFramesSinceReset = 0;
    int64_t outputFramesSinceReset = 0;
};
