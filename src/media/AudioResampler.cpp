/*
 * Keeps one libswresample context together with the input description it was built for; the two
 * are set and cleared together. Convert needs a successful Setup first, and may leave samples
 * inside the context that later calls, or Flush at the end, give out. Restart empties the context
 * when the input jumps, keeping its options.
 */
#include "media/AudioResampler.h"

#include "media/MediaTime.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

bool AudioResampler::Setup(uint64_t inChannelMask, int channelCount, int inSampleRate,
                           int inSampleFormat)
{
    Reset();
    if (inSampleRate <= 0 || channelCount <= 0)
        return false;

    AVChannelLayout inLayout{};
    if (inChannelMask == 0 || av_channel_layout_from_mask(&inLayout, inChannelMask) < 0
        || inLayout.nb_channels != channelCount) {
        // No mask, or one that disagrees with the channel count: the usual
        // layout for that many channels.
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_default(&inLayout, channelCount);
    }
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, audioChannelCount);

    SwrContext* swr = nullptr;
    int rc = swr_alloc_set_opts2(&swr, &outLayout, AVSampleFormat(GetAudioSampleFormat()),
                                 audioSampleRate, &inLayout, AVSampleFormat(inSampleFormat),
                                 inSampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // Owned before the checks, so each failing return below frees the context.
    SwrContextPtr owner(swr);
    if (rc < 0 || !owner)
        return false;
    if (swr_init(owner.get()) < 0)
        return false;
    // Set only once everything has succeeded: a failed Setup stays as Reset left it.
    context = std::move(owner);
    inChannels = channelCount;
    inRate = inSampleRate;
    inFormat = inSampleFormat;
    return true;
}

void AudioResampler::Reset()
{
    context.reset();
    inChannels = 0;
    inRate = 0;
    inFormat = -1;
}

void AudioResampler::Restart()
{
    if (!context)
        return;
    swr_close(context.get());
    // Initialises again from the options kept in the context; on failure the converter becomes
    // unset, so Convert returns an error.
    if (swr_init(context.get()) < 0)
        Reset();
}

int64_t AudioResampler::OutputCapacity(int inSamples, int inSampleRate)
{
    if (inSamples <= 0)
        return 0;
    // The division rounds down and + 1 covers the remainder: at 44100 Hz the factor is 48000 /
    // 44100 + 1 = 2, so 1024 samples reserve 2048.
    if (inSampleRate > 0 && inSampleRate < audioSampleRate)
        return int64_t(inSamples) * (audioSampleRate / inSampleRate + 1);
    return inSamples;
}

int AudioResampler::Convert(const uint8_t* const* in, int inSamples, uint8_t* out, int capacity)
{
    if (!context)
        return AVERROR(EINVAL);
    uint8_t* outPlanes[1] = {out};
    return swr_convert(context.get(), outPlanes, capacity, const_cast<const uint8_t**>(in),
                       inSamples);
}

int AudioResampler::MaxOutput(int inSamples) const
{
    return context ? std::max(swr_get_out_samples(context.get(), inSamples), 0) : 0;
}

int AudioResampler::Flush(uint8_t* out, int capacity)
{
    if (!context || capacity <= 0)
        return 0;
    uint8_t* outPlanes[1] = {out};
    // Null input makes swr_convert drain its delay line; an error counts as nothing written.
    return std::max(swr_convert(context.get(), outPlanes, capacity, nullptr, 0), 0);
}
