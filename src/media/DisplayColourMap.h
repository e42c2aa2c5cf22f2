#pragma once

#include <cstdint>
#include <vector>

enum class DisplayStep;

// The per-pixel maths of a display step (DisplayStep other than None): rows
// of planar 16-bit RGB(A) in, packed 8-bit RGB(A) out, with the shader's
// single-precision maths. Linear light is encoded by one table per sample;
// BT.2020 light goes through the 2.4 power by the sample's top 12 bits (the
// PQ tone curve folded into that table), the matrix, and the 1/2.2 encoding
// looked up by the square root, a block of pixels at a time in the widest
// vector lanes the processor has (DisplayColourLanes.inc).
//
// Threads: the maps are made once, on first use, and only read afterwards,
// so any number of threads may map rows of their own at once.
class DisplayColourMap
{
public:
    static const DisplayColourMap& ForStep(DisplayStep step);

    // One row of width pixels; a is null for RGB output (channels 3), the
    // alpha row for RGBA (channels 4).
    void MapRow(const uint16_t* r, const uint16_t* g, const uint16_t* b, const uint16_t* a,
                uint8_t* out, int width, int channels) const;

private:
    explicit DisplayColourMap(DisplayStep step);
    void MapWideGamut(const uint16_t* r, const uint16_t* g, const uint16_t* b, uint8_t* out,
                      int count, int channels) const;

    bool linear;      // EncodeLinear: encode[] per sample
    bool toneMapped;  // WideGamutPq: light[] is tone mapped, then saturated
    std::vector<uint8_t> encode; // 16-bit sample to 8 bits, power 1/2.2
    std::vector<float> light;    // top 12 bits of a sample to linear light
    std::vector<uint8_t> byRoot; // square root of light (4096 steps) to 8 bits
};
