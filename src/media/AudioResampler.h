#pragma once

#include "media/FfmpegPtr.h"

#include <cstdint>

// Converts decoded audio blocks of one stream into the global audio format
// (audioSampleRate Hz, audioChannelCount interleaved channels, 32-bit float)
// with libswresample. Owned by an audio decoder and used on its thread only.
class AudioResampler
{
public:
    // Prepares a converter from the given input description. On failure the
    // converter is left unset (IsValid false) and false is returned.
    bool Setup(uint64_t inChannelMask, int inChannels, int inSampleRate, int inSampleFormat);
    void Reset();
    // Drops the samples the converter still holds (its filter history and
    // delay), as after a seek; the set-up stays.
    void Restart();
    bool IsValid() const { return context != nullptr; }
    // True when blocks of this description can go through the converter as
    // set up (a stream may change its layout, rate or format mid-stream).
    bool Accepts(int channels, int sampleRate, int sampleFormat) const
    {
        return context && channels == inChannels && sampleRate == inRate
               && sampleFormat == inFormat;
    }

    // Output sample frames to reserve for n input samples: n, times
    // (output rate / input rate + 1) when the input rate is the lower one.
    static int64_t OutputCapacity(int inSamples, int inSampleRate);

    // Converts n input samples (one pointer per plane) into out, which holds
    // room for capacity sample frames. Returns the sample frames written, or
    // FFmpeg's negative error code.
    int Convert(const uint8_t* const* in, int inSamples, uint8_t* out, int capacity);
    // Upper bound of the sample frames that converting n more input samples
    // can give, counting what the converter still holds (0 when unset).
    int MaxOutput(int inSamples) const;
    // Writes out what the converter still holds (its delay line) into out,
    // as at the end of a stretch of audio. Returns the sample frames written.
    int Flush(uint8_t* out, int capacity);

private:
    SwrContextPtr context;
    int inChannels = 0;
    int inRate = 0;
    int inFormat = -1;
};
