/*
 * Translates FFmpeg's codes, matrices, ratios and dictionaries into the plain values held by
 * stream records, with a fallback wherever the input is missing or unusable. The functions keep no
 * state between them, but some results are meant to feed others: the colour names match the
 * spellings DecideColour compares, the YUV flag from DescribePixelFormat selects its branch and
 * the padding rule, and SampleAspect supplies the factor for DisplayAspect. Stream pointers are
 * dereferenced unchecked, so they must not be null.
 */
#include "media/StreamProbeRules.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include "media/FfmpegCompat.h"

#include <QLocale>

#include <cmath>

namespace probe {

namespace {

QString NameOrEmpty(const char* name)
{
    return name ? QString::fromUtf8(name) : QString();
}

// Matrices that say nothing about the picture: the stream is untagged.
bool HasMatrixTag(const QString& colourSpace)
{
    // Compared exactly, including case, unlike the bt2020 prefix test in DecideColour.
    static const char* const kUntagged[] = {"", "unknown", "reserved", "gbr"};
    for (const char* name : kUntagged)
        if (colourSpace == QLatin1String(name))
            return false;
    return true;
}

bool HasTransferTag(AVColorTransferCharacteristic transfer)
{
    return transfer != AVCOL_TRC_UNSPECIFIED && transfer != AVCOL_TRC_RESERVED
           && transfer != AVCOL_TRC_RESERVED0;
}

// Image codecs whose samples are linear light by the format's own rules,
// whatever the decoder reports as their transfer.
bool HoldsLinearLight(const QString& codecName)
{
    static const char* const kLinearCodecs[] = {"exr"};
    for (const char* name : kLinearCodecs)
        if (codecName == QLatin1String(name))
            return true;
    return false;
}

} // namespace

ColourNames NameColours(AVColorPrimaries primaries, AVColorTransferCharacteristic transfer,
                        AVColorSpace space, AVColorRange range)
{
    return {NameOrEmpty(av_color_primaries_name(primaries)),
            NameOrEmpty(av_color_transfer_name(transfer)),
            NameOrEmpty(av_color_space_name(space)), NameOrEmpty(av_color_range_name(range))};
}

ColourDecision DecideColour(bool isYuv, int width, const QString& colourSpace,
                            AVColorTransferCharacteristic transfer, const QString& transferName,
                            const QString& codecName)
{
    ColourDecision d;
    if (isYuv) {
        if (colourSpace.startsWith(QLatin1String("bt2020"), Qt::CaseInsensitive)) {
            d.isBt2020 = true;
            // PQ is recorded only inside the BT.2020 branch; the same transfer under another
            // matrix leaves isPq false.
            d.isPq = transfer == AVCOL_TRC_SMPTE2084;
        } else if (HasMatrixTag(colourSpace)) {
            // A real tag beats the width: a 1920-wide stream tagged smpte170m gets no BT.709 flag,
            // while an untagged one does.
            d.isBt709 = colourSpace == QLatin1String("bt709");
        } else {
            d.isBt709 = width >= 1280;
        }
    } else if (HasTransferTag(transfer)) {
        d.isLinear = transferName == QLatin1String("linear");
    } else {
        d.isLinear = HoldsLinearLight(codecName);
    }
    return d;
}

PixelFormatTraits DescribePixelFormat(AVPixelFormat format)
{
    PixelFormatTraits t;
    t.name = NameOrEmpty(av_get_pix_fmt_name(format));
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    // FFmpeg has no descriptor for an invalid format, so the flags stay false and the counts 0.
    if (!desc)
        return t;
    if (!(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
        // One-component formats such as gray8 are neither RGB nor YUV here.
        t.isYuv = desc->nb_components >= 2;
        if (t.isYuv) {
            t.isYuv422 = t.name.startsWith(QLatin1String("yuv422"));
            if (!t.isYuv422)
                t.isYuv444 = t.name.startsWith(QLatin1String("yuv444"));
        }
    }
    t.componentCount = desc->nb_components;
    // Averages in chroma subsampling and leaves out padding: yuv420p gives 12, yuv420p10le gives
    // 15.
    t.bitsPerPixel = av_get_bits_per_pixel(desc);
    return t;
}

int DisplayRotation(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = ffcompat::StreamSideData(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit words; a hostile file may carry less.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // A singular matrix yields NaN, and converting that to int would be undefined.
    if (!std::isfinite(degrees))
        return 0;
    return static_cast<int>(std::trunc(degrees));
}

float SampleAspect(AVRational ratio)
{
    if (ratio.num > 0 && ratio.den > 0)
        return static_cast<float>(static_cast<double>(ratio.num) / ratio.den);
    return 1.0f;
}

float DisplayAspect(int width, int height, float sampleAspect)
{
    if (height <= 0)
        return 0.0f;
    // For example, 720x576 with a sample aspect of 16/15 gives about 1.333.
    return static_cast<float>(width) * sampleAspect / static_cast<float>(height);
}

int PaddedWidth(int width, bool isYuv)
{
    // Integer division does the rounding: 1918 becomes 1925 / 8 = 240, then 1920; 1920 stays 1920.
    return isYuv ? (width + 7) / 8 * 8 : width;
}

double RoundFrameRate(double rate)
{
    // The cast drops the fraction, so adding 0.5 rounds non-negative rates only: 24000/1001 gives
    // 23976.52, then 23.976. The rate must be finite and its scaled value must fit 64 bits.
    return static_cast<double>(static_cast<int64_t>(rate * 1000.0 + 0.5)) / 1000.0;
}

AVRational StreamFrameRate(const AVStream* stream)
{
    return stream->avg_frame_rate.num != 0 ? stream->avg_frame_rate : stream->r_frame_rate;
}

QMap<QString, QString> CopyTags(const AVDictionary* tags)
{
    QMap<QString, QString> out;
    const AVDictionaryEntry* e = nullptr;
    // Passing the previous entry back resumes the search after it; null ends the loop.
    while ((e = av_dict_get(tags, "", e, AV_DICT_IGNORE_SUFFIX)))
        out.insert(QString::fromUtf8(e->key), NameOrEmpty(e->value));
    return out;
}

QString LanguageName(const QString& code)
{
    const QLocale::Language language = QLocale(code).language();
    // QLocale falls back to the C locale for codes it can't resolve.
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return {};
    return QLocale::languageToString(language);
}

uint64_t ChannelMaskOrDefault(const AVChannelLayout& layout)
{
    // The mask shares a union with the custom channel map, so it is read only under native order.
    uint64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
    if (mask == 0 && layout.nb_channels > 0) {
        AVChannelLayout def;
        av_channel_layout_default(&def, layout.nb_channels);
        // Two channels without a mask give stereo, 0x3; a count without a native default leaves 0.
        mask = def.order == AV_CHANNEL_ORDER_NATIVE ? def.u.mask : 0;
        av_channel_layout_uninit(&def);
    }
    return mask;
}

} // namespace probe
