#include "media/AudioBlockGrid.h"

#include <cstring>

namespace audioblockgrid {

namespace {

// Reads the identification header at data[at..size) (packet type 1,
// "vorbis", then version, channels, rate, three bit rates and the byte of
// the two window sizes' exponents).
int ShortQuarterFromHeader(const uint8_t* data, int size, int at)
{
    constexpr int kHeaderBytes = 30;
    constexpr int kSizesByte = 28;
    if (at < 0 || size - at < kHeaderBytes)
        return 0;
    const uint8_t* header = data + at;
    if (header[0] != 1 || std::memcmp(header + 1, "vorbis", 6) != 0)
        return 0;
    const int shortExp = header[kSizesByte] & 0x0F;
    const int longExp = header[kSizesByte] >> 4;
    // The format allows windows of 64 to 8192 samples, the short no longer
    // than the long.
    if (shortExp < 6 || shortExp > 13 || longExp < shortExp || longExp > 13)
        return 0;
    return (1 << shortExp) / 4;
}

} // namespace

int VorbisShortQuarter(const uint8_t* extradata, int size)
{
    if (!extradata || size < 3)
        return 0;
    // Each header behind a 16-bit big-endian size (the first is 30 bytes).
    if (extradata[0] == 0 && extradata[1] == 30)
        return ShortQuarterFromHeader(extradata, size, 2);
    // Xiph lacing: the count of headers less one, the sizes of all but the
    // last (runs of 255 ending in a smaller byte), then the headers.
    if (extradata[0] != 2)
        return 0;
    int at = 1;
    for (int laced = 0; laced < 2; ++laced) {
        while (at < size && extradata[at] == 255)
            ++at;
        if (at >= size)
            return 0;
        ++at;
    }
    return ShortQuarterFromHeader(extradata, size, at);
}

int BlockGrid(const AVCodecParameters* par, int blockSamples)
{
    if (par && par->codec_id == AV_CODEC_ID_VORBIS)
        return VorbisShortQuarter(par->extradata, par->extradata_size);
    return blockSamples;
}

} // namespace audioblockgrid
