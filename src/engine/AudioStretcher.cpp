/*
 * Turns interleaved input into time-stretched interleaved output through a real-time Rubber Band
 * stretcher. AddInput splits the bytes into per-channel queues, Process drains those queues into
 * the library and gathers what it gives back, and TakeOutput hands the result to the caller; Fill
 * drives this cycle from a reader until enough output waits. Reset has to come before the input of
 * a new position, since it empties the queues and asks anew for the delay that AppendRetrieved
 * cuts off.
 */
#include "engine/AudioStretcher.h"

#include "engine/PlaybackTypes.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using RubberBand::RubberBandStretcher;

// Per-channel room of every buffer, in sample frames: one library block plus
// two of its largest analysis windows. Allocated once.
constexpr size_t channelCapacity = 1024 + 8192 + 8192;
// Largest block handed to one process() call (declared to the library up
// front, so it never reallocates while playing).
constexpr size_t maxProcessFrames = 4096;
// Block fed when the library reports that it needs nothing more (it should
// not, once its output has been retrieved; this keeps the loop moving).
constexpr size_t fallbackProcessFrames = 512;
// Fill: smallest read, and most reads per call (the first fill after a reset
// reads the library's look-ahead, up to about 12,000 input frames at 4x).
constexpr int64_t minFillFrames = 256;
constexpr int maxFillRounds = 64;

constexpr int64_t frameBytes = AudioSampleFrameBytes();

} // namespace

AudioStretcher::AudioStretcher(QObject* parent)
    : QObject(parent)
    , rubberBand(std::make_unique<RubberBandStretcher>(
          static_cast<size_t>(audioSampleRate), static_cast<size_t>(audioChannelCount),
          RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner, 1.0, 1.0))
{
    rubberBand->setMaxProcessSize(maxProcessFrames);
    for (auto& channel : inputChannels)
        channel.reserve(channelCapacity);
    for (auto& channel : outputChannels)
        channel.assign(channelCapacity, 0.0f);
    outputSamples.reserve(channelCapacity * audioChannelCount);
    Reset();
}

AudioStretcher::~AudioStretcher() = default;

void AudioStretcher::SetPlaybackMultiplier(float speed)
{
    // A NaN would pass through the clamp below, since comparisons with it are false, and would
    // reach the time ratio.
    if (std::isnan(speed))
        speed = 1.0f;
    playbackMultiplier = std::clamp(speed, minPlaybackSpeed, maxPlaybackSpeed);
    rubberBand->setTimeRatio(static_cast<double>(1.0f / playbackMultiplier));
}

float AudioStretcher::GetPlaybackMultiplier() const
{
    return playbackMultiplier;
}

void AudioStretcher::Reset()
{
    rubberBand->reset();
    // Both values are asked for after the reset and at the time ratio then in force, which is why
    // the speed has to be set first.
    startPad = rubberBand->getPreferredStartPad();
    startDelay = rubberBand->getStartDelay();
    for (auto& channel : inputChannels)
        channel.assign(startPad, 0.0f);
    outputSamples.clear();
    outputReadFrames = 0;
    inputFramesSinceReset = 0;
    outputFramesSinceReset = 0;
    // The silent lead-in comes back as (part of) the start delay.
    Process();
}

void AudioStretcher::AddInput(const QByteArray& bytes)
{
    const int64_t frames = bytes.size() / frameBytes;
    if (frames <= 0)
        return;
    const float* samples = reinterpret_cast<const float*>(bytes.constData());
    for (size_t c = 0; c < inputChannels.size(); ++c) {
        auto& channel = inputChannels[c];
        const size_t base = channel.size();
        channel.resize(base + static_cast<size_t>(frames));
        float* out = channel.data() + base;
        for (int64_t i = 0; i < frames; ++i)
            out[i] = samples[i * audioChannelCount + static_cast<int64_t>(c)];
    }
    inputFramesSinceReset += frames;
}

void AudioStretcher::Process()
{
    const size_t n = inputChannels[0].size();
    size_t pos = 0;
    std::array<const float*, audioChannelCount> inputPointers{};
    std::array<float*, audioChannelCount> outputPointers{};
    for (size_t c = 0; c < outputChannels.size(); ++c)
        outputPointers[c] = outputChannels[c].data();

    while (pos < n) {
        const size_t required = rubberBand->getSamplesRequired();
        // No block exceeds the size declared in the constructor. With 6000 frames required and
        // 5000 queued, this pass feeds 4096 and the next at most the remaining 904.
        const size_t block = required > 0 ? std::min(required, maxProcessFrames) : fallbackProcessFrames;
        const size_t count = std::min(n - pos, block);
        for (size_t c = 0; c < inputChannels.size(); ++c)
            inputPointers[c] = inputChannels[c].data() + pos;
        rubberBand->process(inputPointers.data(), count, false);
        pos += count;

        // Each block's output is fetched before the next block goes in, in pieces no larger than
        // outputChannels can hold. A retrieve that gives nothing ends the loop instead of letting
        // it spin.
        for (int available = rubberBand->available(); available > 0; available = rubberBand->available()) {
            const size_t want = std::min(static_cast<size_t>(available), channelCapacity);
            const size_t got = rubberBand->retrieve(outputPointers.data(), want);
            if (got == 0)
                break;
            AppendRetrieved(got);
        }
    }
    for (auto& channel : inputChannels)
        channel.clear();
}

void AudioStretcher::AppendRetrieved(size_t frames)
{
    size_t first = 0;
    // The delay may span several pieces: with 1000 frames to drop and pieces of 600, the first is
    // dropped whole, and the second loses 400 and keeps 200.
    if (startDelay > 0) {
        first = std::min(startDelay, frames);
        startDelay -= first;
    }
    if (first == frames)
        return;
    const size_t base = outputSamples.size();
    outputSamples.resize(base + (frames - first) * audioChannelCount);
    float* out = outputSamples.data() + base;
    for (size_t i = first; i < frames; ++i)
        for (size_t c = 0; c < outputChannels.size(); ++c)
            *out++ = outputChannels[c][i];
    outputFramesSinceReset += static_cast<int64_t>(frames - first);
}

int64_t AudioStretcher::GetOutputFrameCount() const
{
    return static_cast<int64_t>(outputSamples.size() / audioChannelCount - outputReadFrames);
}

void AudioStretcher::TakeOutput(QByteArray* bytes)
{
    TakeOutput(bytes, GetOutputFrameCount());
}

int64_t AudioStretcher::TakeOutput(QByteArray* bytes, int64_t maxFrames)
{
    const int64_t frames = std::min(std::max<int64_t>(maxFrames, 0), GetOutputFrameCount());
    if (frames == 0 || !bytes)
        return 0;
    const float* from = outputSamples.data() + outputReadFrames * audioChannelCount;
    bytes->append(reinterpret_cast<const char*>(from), static_cast<qsizetype>(frames * frameBytes));
    outputReadFrames += static_cast<size_t>(frames);
    // Frames already taken stay in the vector until they are more than half of it, so small takes
    // do not shift the rest each time. Of 1000 frames, taking 500 moves nothing, while taking 600
    // moves the last 400 to the front.
    if (outputReadFrames * audioChannelCount == outputSamples.size()) {
        outputSamples.clear();
        outputReadFrames = 0;
    } else if (outputReadFrames * audioChannelCount * 2 > outputSamples.size()) {
        // Most of it taken: move the rest to the front (keeps the storage).
        outputSamples.erase(outputSamples.begin(),
                            outputSamples.begin() + static_cast<std::ptrdiff_t>(outputReadFrames * audioChannelCount));
        outputReadFrames = 0;
    }
    return frames;
}

int64_t AudioStretcher::InputFramesFor(int64_t outputFrames) const
{
    const int64_t missing = outputFrames - GetOutputFrameCount();
    if (missing <= 0)
        return 0;
    // Rounded up so that a fraction of a frame is still read: 101 missing frames at speed 1.5 need
    // 151.5, so 152 are asked for.
    return static_cast<int64_t>(std::ceil(static_cast<double>(missing) * playbackMultiplier));
}

int64_t AudioStretcher::Fill(int64_t outputFrames, const InputReader& read)
{
    for (int round = 0; round < maxFillRounds; ++round) {
        // Only the shortfall in finished output is counted, not what the library holds back. After
        // a reset a round may therefore yield nothing, and the next asks again until output
        // appears or the rounds run out.
        const int64_t wanted = InputFramesFor(outputFrames);
        if (wanted <= 0)
            break;
        const int64_t asked = std::max(wanted, minFillFrames);
        const QByteArray input = read(asked);
        const int64_t frames = input.size() / frameBytes;
        if (frames <= 0)
            break;
        AddInput(input);
        Process();
        // A short read means the source has no more for now. What it gave is already stretched, so
        // the next Fill carries on from there.
        if (frames < asked)
            break;
    }
    return GetOutputFrameCount();
}
