#pragma once

// The rules that turn FFmpeg's description of a stream into the values of its
// stream record: colour names and the renderer's colour decisions, pixel
// format flags, display rotation, aspect ratios, frame rate rounding and tag
// copies. Pure functions of their arguments, callable from any thread.

extern "C" {
#include <libavformat/avformat.h>
}

#include <QMap>
#include <QString>

namespace probe {

// FFmpeg's names of a codec context's colour description; empty where FFmpeg
// has no name for the value.
struct ColourNames {
    QString primaries;
    QString transfer;
    QString space;
    QString range;
};
ColourNames NameColours(AVColorPrimaries primaries, AVColorTransferCharacteristic transfer,
                        AVColorSpace space, AVColorRange range);

// How the renderers treat a stream's colours.
struct ColourDecision {
    bool isBt709 = false;
    bool isBt2020 = false;
    bool isPq = false;
    bool isLinear = false;
};
// YUV: a colour space beginning with "bt2020" (any case) is BT.2020, and PQ
// with the SMPTE ST 2084 transfer; another matrix tag decides by itself
// (BT.709 only when tagged exactly "bt709"); an untagged stream is BT.709
// from 1280 pixels wide. Not YUV: linear when the transfer is "linear", and
// when untagged, for codecs that hold linear light by definition (EXR).
ColourDecision DecideColour(bool isYuv, int width, const QString& colourSpace,
                            AVColorTransferCharacteristic transfer, const QString& transferName,
                            const QString& codecName = QString());

struct PixelFormatTraits {
    QString name; // empty for a format without a name
    bool isYuv = false;
    bool isYuv422 = false;
    bool isYuv444 = false;
    int componentCount = 0;
    int bitsPerPixel = 0;
};
PixelFormatTraits DescribePixelFormat(AVPixelFormat format);

// Display rotation in degrees from the stream's display matrix, truncated
// toward zero; 0 without a matrix or with one too short or degenerate.
int DisplayRotation(const AVStream* stream);

// Numerator / denominator when both are positive, else 1.
float SampleAspect(AVRational ratio);
// width * sampleAspect / height; 0 for a picture without height.
float DisplayAspect(int width, int height, float sampleAspect);

// The width rounded up to a multiple of 8 for YUV streams, else the width.
int PaddedWidth(int width, bool isYuv);

// Frames per second rounded half up to three decimals (23.976..., 29.97...).
double RoundFrameRate(double rate);

// The stream's average frame rate, or its real base rate when the average
// rate's numerator is 0.
AVRational StreamFrameRate(const AVStream* stream);

// Every tag in FFmpeg's order; a later equal key replaces the earlier value.
QMap<QString, QString> CopyTags(const AVDictionary* tags);

// English name of a language tag ("eng", "fr", ...) as QLocale knows it; empty
// when QLocale knows no language by that code.
QString LanguageName(const QString& code);

// The channel mask of a layout, or of FFmpeg's default layout for its channel
// count when the layout carries no mask.
uint64_t ChannelMaskOrDefault(const AVChannelLayout& layout);

} // namespace probe
