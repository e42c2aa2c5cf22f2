// The display step for packed pictures (linear light encoded, BT.2020 brought
// to Rec. 709 with or without PQ tone mapping) gives, for every 16-bit RGB(A)
// sample, exactly the bytes of a plain one-pixel-at-a-time reference: the
// shader's maths in single precision, the 2.4 power looked up by the top 12
// bits, the 1/2.2 encoding looked up by the square root. Pictures come in as
// planar 16-bit RGB, which the scaler hands on unchanged, so the reference
// sees the very samples the step maps; large pictures cover the bands.
#include "media/PictureConverter.h"
#include "media/StreamInfo.h"
#include "media/VideoFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Noise tries unrelated channel values together; Ramp makes sure that no 16-bit level is left out.
enum class Content { Noise, Ramp };

// Reference for one pixel (r, g, b 16-bit): the 8-bit display colour.
class ReferenceStep
{
public:
    // Fills the lookup tables once, in double precision, so that Pixel does nothing but
    // single-precision arithmetic and lookups.
    ReferenceStep()
    {
        for (int i = 0; i < 65536; ++i)
            encode[size_t(i)] = uint8_t(std::lround(255.0 * std::pow(i / 65535.0, 1.0 / 2.2)));
        // Twelve-bit codes run from 0 to 4095, so dividing by 4095 makes full scale exactly 1.0:
        // sample 65535 >> 4 is 4095.
        for (int i = 0; i < 4096; ++i)
            linearise[size_t(i)] = float(std::pow(double(i) / 4095.0, 2.4));
        // The index is a square root, so the exponent is 2/2.2 instead of 1/2.2. Light of 0.25 has
        // the root 0.5, entry 2048, which holds round(255 * 0.5325) = 136. The loop includes 4096,
        // the entry for full light.
        for (int i = 0; i <= 4096; ++i)
            byRoot[size_t(i)] = uint8_t(std::lround(255.0 * std::pow(double(i) / 4096, 2.0 / 2.2)));
    }

    void Pixel(DisplayStep step, const uint16_t rgb[3], uint8_t out[3]) const
    {
        // Linear light needs no gamut matrix or tone curve: the full 16-bit sample indexes the
        // table directly, and the function is done.
        if (step == DisplayStep::EncodeLinear) {
            for (int i = 0; i < 3; ++i)
                out[i] = encode[rgb[i]];
            return;
        }
        float c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = linearise[size_t(rgb[i] >> 4)];
        if (step == DisplayStep::WideGamutPq) {
            for (float& x : c) {
                x = std::max(x, 0.0f);
                // The denominator is at least 0.14 for x >= 0, so black divides cleanly to 0, and
                // full light comes down to 2.54 / 3.16, about 0.80.
                x = (x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f);
            }
            // Luma is taken after the curve and before the loop overwrites the channels, so all
            // three are pushed away from the same grey. Keep the float constants and the grouping:
            // another rounding can move a table index, and the test compares exact bytes.
            const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
            for (float& x : c)
                x = std::clamp(((luma + (x - luma) * 1.1f) - 0.5f) * 1.02f + 0.5f, 0.0f, 1.0f);
        }
        // Each row sums to about 1, which keeps greys grey. Saturated colours leave the range:
        // pure green gives -0.5876, 1.1329 and -0.1006, so the clamp below is needed before the
        // square root and the table index.
        const float m[3] = {1.6605f * c[0] - 0.5876f * c[1] - 0.0728f * c[2],
                            -0.1246f * c[0] + 1.1329f * c[1] - 0.0083f * c[2],
                            -0.0182f * c[0] - 0.1006f * c[1] + 1.1187f * c[2]};
        for (int i = 0; i < 3; ++i) {
            const float clamped = std::clamp(m[i], 0.0f, 1.0f);
            // Adding 0.5 before the cast rounds to the nearest entry. A clamped value of 1 gives
            // 4096.5, hence entry 4096, the last of the 4097.
            out[i] = byRoot[size_t(std::sqrt(clamped) * 4096.0f + 0.5f)];
        }
    }

private:
    std::array<uint8_t, 65536> encode{};
    std::array<float, 4096> linearise{};
    std::array<uint8_t, 4097> byRoot{};
};

// Planar 16-bit RGB(A): noise over the whole range with the extremes mixed
// in, or every level in turn with the channels apart.
AvFramePtr MakePicture(int width, int height, bool alpha, Content content)
{
    AvFramePtr f = MakeAvFrame();
    // The samples are stored below as native 16-bit words, which match these formats on a
    // little-endian machine.
    f->format = alpha ? AV_PIX_FMT_GBRAP16LE : AV_PIX_FMT_GBRP16LE;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    // The seed is fixed, so a failing pixel fails again on the next run. The unsigned state wraps
    // modulo 2^32, and the upper half is used because the low bits of such a generator repeat
    // quickly.
    uint32_t state = 12345u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return uint16_t(state >> 16);
    };
    int64_t index = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, ++index) {
            for (int p = 0; p < (alpha ? 4 : 3); ++p) {
                uint16_t v = 0;
                if (content == Content::Ramp) {
                    // The factors are odd, so any 65536 pixels in a row take a plane through every
                    // level once. At index 10 the planes hold 10, 70 and 310, with 30 in alpha.
                    v = uint16_t((index * (p == 0 ? 1 : p == 1 ? 7 : p == 2 ? 31 : 3)) & 0xffff);
                } else {
                    v = next();
                    // About one sample in 64 becomes 0 and one in 64 becomes 65535, as plain noise
                    // would rarely hit the ends of the range.
                    const uint16_t pick = v & 0x3f;
                    v = pick == 0 ? 0 : pick == 1 ? 65535 : v;
                }
                // Line sizes count bytes, so the row is found on the byte pointer before the cast
                // to 16-bit samples.
                auto* row = reinterpret_cast<uint16_t*>(f->data[p] + int64_t(y) * f->linesize[p]);
                row[x] = v;
            }
        }
    }
    return f;
}

} // namespace

class TestPictureConverterDisplay : public QObject
{
    Q_OBJECT

private slots:
    void matchesReference_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("content");
        const struct
        {
            const char* name;
            DisplayStep step;
        } steps[] = {{"linear", DisplayStep::EncodeLinear},
                     {"bt2020", DisplayStep::WideGamut},
                     {"bt2020 pq", DisplayStep::WideGamutPq}};
        for (const auto& s : steps) {
            // Odd widths leave a remainder after any block of pixels.
            QTest::newRow(QByteArray(s.name).append(" noise rgb").constData())
                << int(s.step) << false << 333 << 97 << int(Content::Noise);
            QTest::newRow(QByteArray(s.name).append(" noise rgba").constData())
                << int(s.step) << true << 257 << 65 << int(Content::Noise);
            // 511 x 129 is 65919 pixels, just over the 65536 that the ramp needs to show every
            // level.
            QTest::newRow(QByteArray(s.name).append(" all levels rgb").constData())
                << int(s.step) << false << 511 << 129 << int(Content::Ramp);
            QTest::newRow(QByteArray(s.name).append(" banded 1080p rgb").constData())
                << int(s.step) << false << 1920 << 1080 << int(Content::Noise);
            QTest::newRow(QByteArray(s.name).append(" banded odd rgba").constData())
                << int(s.step) << true << 1283 << 723 << int(Content::Noise);
        }
    }

    void matchesReference()
    {
        QFETCH(int, step);
        QFETCH(bool, alpha);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, content);
        // Shared by all the rows, since filling the tables takes some 74000 calls of pow.
        static const ReferenceStep reference;
        const AvFramePtr picture = MakePicture(width, height, alpha, Content(content));
        QVERIFY(picture);

        VideoStreamInfo info;
        info.isBt2020 = DisplayStep(step) != DisplayStep::EncodeLinear;
        info.isPq = DisplayStep(step) == DisplayStep::WideGamutPq;
        info.isLinear = DisplayStep(step) == DisplayStep::EncodeLinear;
        const PixelLayout layout = alpha ? PixelLayout::Rgba : PixelLayout::Rgb24;
        // Checks that the stream flags lead to the step under test before that step is passed on
        // by hand; PQ needs both the BT.2020 and the PQ flag.
        QCOMPARE(PackedDisplayStep(&info, int(layout), false), DisplayStep(step));
        VideoFrame frame(width, height, int(layout), 0, &info, false);
        QVERIFY(!frame.isEmpty);
        PictureConverter converter;
        // Twice: the kept scaler and planes give the same bytes again.
        for (int round = 0; round < 2; ++round) {
            // Overwrites the result of the round before, so that pixels the converter fails to
            // write cannot pass on old bytes.
            std::memset(frame.GetPlaneData(0), 0xa5,
                        size_t(frame.GetPlaneLineSize(0)) * size_t(height));
            QVERIFY(converter.ConvertForDisplay(picture.get(),
                                                alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24,
                                                DisplayStep(step), frame));
            const int channels = alpha ? 4 : 3;
            for (int y = 0; y < height; ++y) {
                const auto sample = [&](int plane, int x) {
                    return reinterpret_cast<const uint16_t*>(picture->data[plane]
                                                             + int64_t(y) * picture->linesize[plane])[x];
                };
                const uint8_t* got = frame.GetPlaneData(0) + int64_t(y) * frame.GetPlaneLineSize(0);
                for (int x = 0; x < width; ++x, got += channels) {
                    // FFmpeg's planar RGB keeps green, blue and red in planes 0, 1 and 2, so red
                    // comes from plane 2.
                    const uint16_t rgb[3] = {sample(2, x), sample(0, x), sample(1, x)};
                    uint8_t want[4] = {};
                    reference.Pixel(DisplayStep(step), rgb, want);
                    // Alpha skips the colour step and is scaled to 8 bits with rounding: 32768
                    // becomes 8388607 / 65535 = 128, and 65535 becomes 255.
                    if (alpha)
                        want[3] = uint8_t((uint32_t(sample(3, x)) * 255 + 32767) / 65535);
                    // Without alpha just three bytes count; want[3] then stays 0 and is not
                    // compared. The first wrong pixel ends the test.
                    if (std::memcmp(got, want, size_t(channels)) != 0) {
                        QFAIL(qPrintable(QString::asprintf(
                            "pixel %d,%d (%d %d %d): got %d %d %d %d, want %d %d %d %d", x, y,
                            rgb[0], rgb[1], rgb[2], got[0], got[1], got[2],
                            alpha ? got[3] : 0, want[0], want[1], want[2], want[3])));
                    }
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestPictureConverterDisplay)
#include "tst_pictureconverterdisplay.moc"
