#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
}

// The step, in samples of the stream's own rate, on which every decoded
// block of a stream starts, counted from its first sample: what a position
// taken from a coarse stamp can be set on. Pure functions, any thread.
namespace audioblockgrid {

// Vorbis blocks start on multiples of a quarter of the short window, whose
// size the identification header in the codec's extradata gives; other
// codecs give blocks of one length (blockSamples), but for the stream's first
// and last. 0 when the extradata of a Vorbis stream cannot be read.
int BlockGrid(const AVCodecParameters* par, int blockSamples);

// A quarter of the short window of a Vorbis stream from its extradata (the
// three headers, Xiph-laced or each behind a 16-bit size); 0 when it is not
// one or is malformed.
int VorbisShortQuarter(const uint8_t* extradata, int size);

} // namespace audioblockgrid
