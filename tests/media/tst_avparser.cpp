// lmv-test-needs: media
#include "media/AvParser.h"
#include "media/Source.h"
#include "media/StreamProbeRules.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "TestSupport.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <memory>

using testsupport::MediaPath;

namespace {

// Runs AvParser on media files and checks the stream records, durations, errors and signals it
// leaves in a Source, and tests the colour, size, rate and language rules in the probe namespace
// directly with plain values. Most file tests go through Probe, which builds a Source, parses one
// file index into it and hands it over. Parsing has finished by the time Probe returns, so tests
// that count signals or parse several indexes build their own Source and connect their spies
// first. Where a test needs a damaged or unusual file, PatchedCopy edits a generated one inside a
// temporary directory.
std::unique_ptr<Source> Probe(const QString& path, int fileIndex = 0)
{
    auto source = std::make_unique<Source>(path, QString(), QUuid());
    AvParser().Parse(source.get(), fileIndex);
    return source;
}

// Turns the record's booleans into one string so that a table row can state them all at once. The
// order is fixed by the code below, so expected values must follow it: a BT.2020 PQ stream reads
// "yuv 2020 pq". With no flag set the result is empty, as for the RGB rows.
QString ColourFlags(const VideoStreamInfo& v)
{
    QStringList flags;
    if (v.isYuv)
        flags << "yuv";
    if (v.isYuv422)
        flags << "422";
    if (v.isYuv444)
        flags << "444";
    if (v.isBt709)
        flags << "709";
    if (v.isBt2020)
        flags << "2020";
    if (v.isPq)
        flags << "pq";
    if (v.isLinear)
        flags << "linear";
    return flags.join(' ');
}

// A copy of a generated file, written into dir under name, with bytes
// replaced at an offset found by a search (for fixtures ffmpeg cannot make).
QString PatchedCopy(const QTemporaryDir& dir, const QString& from, const QString& name,
                    const std::function<void(QByteArray&)>& patch)
{
    QFile in(MediaPath(from));
    in.open(QIODevice::ReadOnly);
    QByteArray bytes = in.readAll();
    // The callback gets the whole file and may change its length as well as its bytes; the WAV
    // test uses this to cut the file short.
    patch(bytes);
    QFile out(dir.filePath(name));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    // Destroying the local QFile on return closes it and flushes the data, so the copy is complete
    // before the caller parses it. The path stays usable only while the caller's QTemporaryDir
    // lives, because that object deletes its directory.
    return out.fileName();
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data fills the table for
// its namesake, which then runs once per row. The class has no fields, so tests share no state and
// can be run singly or in any order.
class TestAvParser : public QObject
{
    Q_OBJECT

private slots:
    // The renderers' colour decisions, including streams the generated media
    // cannot cover cheaply (4K HEVC HDR, linear RGB).
    void colourDecision_data()
    {
        QTest::addColumn<bool>("isYuv");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("space");
        // Holds the number of an AVColorTransferCharacteristic, which the test casts back. In
        // FFmpeg's enum 2 means unspecified, so rows with 2 show what is decided without a
        // transfer tag.
        QTest::addColumn<int>("transfer");
        QTest::addColumn<QString>("result"); // flags set, in order 709 2020 pq linear
        QTest::addColumn<QString>("codec");

        QTest::newRow("hd untagged") << true << 1920 << "" << 2 << "709" << "";
        // 1280 is the boundary case: an untagged YUV picture this wide already counts as BT.709,
        // while the 720 wide one in the next row gets no flag.
        QTest::newRow("exactly 1280") << true << 1280 << "" << 2 << "709" << "";
        QTest::newRow("sd untagged") << true << 720 << "" << 2 << "" << "";
        QTest::newRow("sd tagged bt709") << true << 720 << "bt709" << 1 << "709" << "";
        // The bt709 tag is matched with its case. "BT709" is not recognised, yet it still counts
        // as a tag; the upper case BT2020C row below shows that the 2020 match ignores case.
        QTest::newRow("sd tagged BT709 case") << true << 720 << "BT709" << 1 << "" << "";
        QTest::newRow("uhd bt2020 pq") << true << 3840 << "bt2020nc" << 16 << "2020 pq" << "";
        // HLG sets the 2020 flag through its matrix but not the PQ flag, which belongs to transfer
        // 16 alone among these rows.
        QTest::newRow("uhd bt2020 hlg") << true << 3840 << "bt2020nc" << 18 << "2020" << "";
        QTest::newRow("bt2020c upper case") << true << 3840 << "BT2020C" << 16 << "2020 pq" << "";
        QTest::newRow("rgb linear") << false << 1917 << "" << 8 << "linear" << "";
        // Neither the width of 1920 nor the BT.709 transfer gives an RGB stream the 709 flag;
        // compare the untagged YUV row of the same width at the top.
        QTest::newRow("rgb gbr tagged 709") << false << 1920 << "gbr" << 1 << "" << "";
        // A matrix tag decides over the width; the width only for untagged.
        QTest::newRow("hd tagged smpte170m") << true << 1920 << "smpte170m" << 6 << "" << "h264";
        QTest::newRow("hd tagged bt470bg (mjpeg)") << true << 1280 << "bt470bg" << 2 << ""
                                                   << "mjpeg";
        // The name "unknown" is treated like an empty one, so the width decides again and 1920
        // gives 709.
        QTest::newRow("hd unknown matrix") << true << 1920 << "unknown" << 2 << "709" << "h264";
        // The codec matters only when the transfer is unspecified: untagged EXR is taken as
        // linear, untagged PNG is not, and an EXR tagged sRGB follows its tag.
        QTest::newRow("exr untagged") << false << 64 << "unknown" << 2 << "linear" << "exr";
        QTest::newRow("exr tagged srgb") << false << 64 << "unknown" << 13 << "" << "exr";
        QTest::newRow("dpx tagged linear") << false << 64 << "gbr" << 8 << "linear" << "dpx";
        QTest::newRow("png untagged") << false << 64 << "gbr" << 2 << "" << "png";
    }

    void colourDecision()
    {
        QFETCH(bool, isYuv);
        QFETCH(int, width);
        QFETCH(QString, space);
        QFETCH(int, transfer);
        QFETCH(QString, result);
        QFETCH(QString, codec);
        const auto trc = AVColorTransferCharacteristic(transfer);
        // The transfer goes in twice, as the enum value and as FFmpeg's name for it, both derived
        // from the same table number so that they cannot disagree.
        const probe::ColourDecision d = probe::DecideColour(
            isYuv, width, space, trc, QString::fromUtf8(av_color_transfer_name(trc)), codec);
        QStringList flags;
        if (d.isBt709)
            flags << "709";
        if (d.isBt2020)
            flags << "2020";
        if (d.isPq)
            flags << "pq";
        if (d.isLinear)
            flags << "linear";
        QCOMPARE(flags.join(' '), result);
    }

    void streamRules()
    {
        // With the flag set, 1917 is padded up to 1920 and a width that already fits is left
        // alone; without it the width passes through unchanged.
        QCOMPARE(probe::PaddedWidth(1917, true), 1920);
        QCOMPARE(probe::PaddedWidth(1920, true), 1920);
        QCOMPARE(probe::PaddedWidth(1917, false), 1917);
        // QCOMPARE allows doubles only a tiny relative difference, so these lines need real
        // rounding to three decimals: 24000/1001 is 23.976023..., which would not compare equal to
        // 23.976.
        QCOMPARE(probe::RoundFrameRate(24000.0 / 1001), 23.976);
        QCOMPARE(probe::RoundFrameRate(30000.0 / 1001), 29.97);
        QCOMPARE(probe::RoundFrameRate(60000.0 / 1001), 59.94);
        // FFmpeg uses 0/1 for an unknown sample aspect; it must become square pixels, or the
        // display aspect computed from it would be 0.
        QCOMPARE(probe::SampleAspect({0, 1}), 1.0f);
        QCOMPARE(probe::SampleAspect({64, 45}), float(64.0 / 45.0));
        // 720 stored columns times 64/45 make 1024 display columns, and 1024/576 is 1.7778, so a
        // PAL sized frame is shown as 16:9. The tolerance covers the rounded constant.
        QVERIFY(qAbs(probe::DisplayAspect(720, 576, probe::SampleAspect({64, 45})) - 1.7778f)
                < 1e-3f);
        // A height of 0 gives the aspect 0 instead of a division by zero.
        QCOMPARE(probe::DisplayAspect(720, 0, 1.0f), 0.0f);

        const probe::PixelFormatTraits yuv = probe::DescribePixelFormat(AV_PIX_FMT_YUV422P10LE);
        QVERIFY(yuv.isYuv && yuv.isYuv422 && !yuv.isYuv444);
        QCOMPARE(yuv.componentCount, 3);
        // GBRP is stored in planes like most YUV formats, so this checks that the planar layout
        // alone does not make a format count as YUV.
        const probe::PixelFormatTraits rgb = probe::DescribePixelFormat(AV_PIX_FMT_GBRP);
        QVERIFY(!rgb.isYuv && !rgb.isYuv422 && !rgb.isYuv444);
        const probe::PixelFormatTraits rgba = probe::DescribePixelFormat(AV_PIX_FMT_RGBA);
        QCOMPARE(rgba.componentCount, 4);
        QCOMPARE(rgba.bitsPerPixel, 32);
        // FFmpeg has no descriptor for AV_PIX_FMT_NONE, so the traits must come back with an empty
        // name without one being read.
        QVERIFY(probe::DescribePixelFormat(AV_PIX_FMT_NONE).name.isEmpty());
    }

    void languageNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("eng") << "eng" << "English";
        QTest::newRow("fr") << "fr" << "French";
        // A code without a known language gives an empty name, not the code itself; audioRecords
        // checks that the record keeps the code in its own field. Two and three letter codes are
        // both accepted, as the rows above show.
        QTest::newRow("unknown qaa") << "qaa" << "";
        QTest::newRow("und") << "und" << "";
    }

    void languageNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(probe::LanguageName(code), name);
    }

    // Video records of generated files: codec, sizes, pixel format flags,
    // colour names and decisions, aspect, rates and counts.
    void videoRecords_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("paddedWidth");
        QTest::addColumn<QString>("pixelFormat");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("colours"); // primaries transfer space range
        QTest::addColumn<double>("sampleAspect");
        QTest::addColumn<double>("displayAspect");
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<QString>("fraction");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<qint64>("duration");

        // Stands for a stream without any colour tags: the four names are primaries, transfer,
        // space and range, in the order the test joins them.
        const QString u = "unknown unknown unknown unknown";
        // The durations are in microseconds and end one before the full length: 96 frames at 24
        // per second last 4000000, so 3999999 is expected. At 30000/1001 the next row's 60 frames
        // last 2002000, giving 2001999.
        QTest::newRow("h264 24") << "h264_gop24.mp4" << "h264" << QSize(320, 240) << 320
                                 << "yuv420p" << "yuv" << u << 1.0 << 4.0 / 3 << 24.0 << "24/1"
                                 << 96 << qint64(3999999);
        QTest::newRow("29.97") << "h264_2997.mp4" << "h264" << QSize(320, 240) << 320 << "yuv420p"
                               << "yuv" << u << 1.0 << 4.0 / 3 << 29.97 << "30000/1001" << 60
                               << qint64(2001999);
        QTest::newRow("23.976") << "h264_23976.mkv" << "h264" << QSize(320, 240) << 320
                                << "yuv420p" << "yuv" << u << 1.0 << 4.0 / 3 << 23.976
                                << "24000/1001" << 48 << qint64(2001708);
        QTest::newRow("prores 422 10 bit")
            << "prores10.mov" << "prores" << QSize(320, 240) << 320 << "yuv422p10le"
            << "yuv 422" << "unknown unknown unknown tv" << 1.0 << 4.0 / 3 << 24.0 << "24/1" << 24
            << qint64(999999);
        QTest::newRow("sd untagged") << "h264_sd_untagged.mp4" << "h264" << QSize(720, 576) << 720
                                     << "yuv420p" << "yuv" << u << 1.0 << 1.25 << 25.0 << "25/1"
                                     << 10 << qint64(399999);
        QTest::newRow("sd tagged bt709")
            << "h264_sd_bt709.mp4" << "h264" << QSize(720, 576) << 720 << "yuv420p" << "yuv 709"
            << "bt709 bt709 bt709 tv" << 1.0 << 1.25 << 25.0 << "25/1" << 10 << qint64(399999);
        // These tags are all unknown, yet the 709 flag is expected because of the width of 1280;
        // the 720 wide untagged file above gets none. This carries the rule from colourDecision
        // through a real parse.
        QTest::newRow("hd untagged") << "h264_hd_untagged.mp4" << "h264" << QSize(1280, 720)
                                     << 1280 << "yuv420p" << "yuv 709" << u << 1.0 << 16.0 / 9
                                     << 25.0 << "25/1" << 10 << qint64(399999);
        QTest::newRow("bt2020 pq") << "h264_bt2020_pq.mkv" << "h264" << QSize(320, 240) << 320
                                   << "yuv420p" << "yuv 2020 pq" << "bt2020 smpte2084 bt2020nc tv"
                                   << 1.0 << 4.0 / 3 << 25.0 << "25/1" << 10 << qint64(399999);
        QTest::newRow("bt2020 hlg") << "h264_bt2020_hlg.mkv" << "h264" << QSize(320, 240) << 320
                                    << "yuv420p" << "yuv 2020"
                                    << "bt2020 arib-std-b67 bt2020nc tv" << 1.0 << 4.0 / 3
                                    << 25.0 << "25/1" << 10 << qint64(399999);
        // The stored size stays 720x576 and only the two aspects differ from the plain SD row: 720
        // * 64/45 / 576 is 16/9 instead of 1.25.
        QTest::newRow("non-square pixels")
            << "h264_sar_64_45.mp4" << "h264" << QSize(720, 576) << 720 << "yuv420p" << "yuv" << u
            << 64.0 / 45 << 16.0 / 9 << 25.0 << "25/1" << 10 << qint64(399999);
        // The expected width is 316, whatever the file name says, and the padded width equals it
        // because the pixels are RGB.
        QTest::newRow("rgb keeps its width")
            << "png_rgb_317.mov" << "png" << QSize(316, 240) << 316 << "rgb24" << ""
            << "unknown unknown unknown pc" << 1.0 << 316.0 / 240 << 24.0 << "24/1" << 6
            << qint64(249999);
        // A raw stream has no container duration: no rate either.
        QTest::newRow("no duration") << "size_change.h264" << "h264" << QSize(320, 240) << 320
                                     << "yuv420p" << "yuv" << u << 1.0 << 4.0 / 3 << 0.0 << "1/1"
                                     << 0 << qint64(-1);
        // A sequence has no rate of its own, hence -1 and the fraction 1/1, and each file's record
        // counts one frame. The duration is the whole microseconds of one frame at 24 per second
        // times 24 files, 41666 * 24 = 999984, not the 999999 a movie of that length would give.
        QTest::newRow("image sequence")
            << "seq/img.####.png 1-24" << "png" << QSize(320, 240) << 320 << "rgb24" << ""
            << "unknown unknown unknown pc" << 1.0 << 4.0 / 3 << -1.0 << "1/1" << 1
            << qint64(41666 * 24);
    }

    void videoRecords()
    {
        QFETCH(QString, path);
        QFETCH(QString, codec);
        QFETCH(QSize, size);
        QFETCH(int, paddedWidth);
        QFETCH(QString, pixelFormat);
        QFETCH(QString, flags);
        QFETCH(QString, colours);
        QFETCH(double, sampleAspect);
        QFETCH(double, displayAspect);
        QFETCH(double, frameRate);
        QFETCH(QString, fraction);
        QFETCH(int, frameCount);
        QFETCH(qint64, duration);

        // The capture has to exist before the parse, or errors logged by it would be missed by the
        // check at the end.
        testsupport::LogCapture log;
        auto source = Probe(testsupport::MediaDir() + "/" + path);
        QCOMPARE(source->GetError(), 0);
        QVERIFY(source->IsParsed());
        QCOMPARE(source->GetVideoStreamCount(), 1);
        const VideoStreamInfo& v = *source->GetVideoStreamInfo(0, 0);
        QVERIFY(v.isValid);
        QCOMPARE(v.fileIndex, 0);
        QCOMPARE(v.codecName, codec);
        QCOMPARE(QSize(v.width, v.height), size);
        QCOMPARE(v.paddedWidth, paddedWidth);
        QCOMPARE(v.pixelFormatName, pixelFormat);
        QCOMPARE(ColourFlags(v), flags);
        QCOMPARE(QStringList({v.colorPrimaries, v.colorTransfer, v.colorSpace, v.colorRange})
                     .join(' '),
                 colours);
        // The record holds this ratio as a float, so the expected double is narrowed first;
        // 64.0/45 has no exact float value and would differ otherwise.
        QCOMPARE(v.sampleAspectRatio, float(sampleAspect));
        QVERIFY(qAbs(v.displayAspectRatio - displayAspect) < 1e-4);
        QCOMPARE(v.frameRate, frameRate);
        QCOMPARE(QString("%1/%2").arg(v.frameRateNum).arg(v.frameRateDen), fraction);
        // The frame duration in microseconds comes from the exact fraction, not from the rounded
        // rate: 30000/1001 gives 33366.67. Rows with a rate of 0 or -1 have no usable fraction and
        // are left out here; sequences are checked below.
        if (frameRate > 0)
            QCOMPARE(v.frameDuration, 1000000.0 * v.frameRateDen / v.frameRateNum);
        QCOMPARE(v.frameCount.load(), frameCount);
        QCOMPARE(v.rotation, 0);
        QCOMPARE(source->GetDuration(), duration);
        // A still image has no end to scan for, so its record starts at 0 and keeps -1 for both
        // the end and the frame duration.
        if (source->IsImageSequence()) {
            QCOMPARE(v.startTime.load(), qint64(0));
            QCOMPARE(v.endTime.load(), qint64(-1));
            QCOMPARE(v.frameDuration, -1.0);
        } else if (duration > 0) {
            // The duration never runs past the video stream's last frame.
            QVERIFY(source->GetDuration() <= v.endTime.load());
        }
        // (A raw stream cannot seek to its end for the video scan.)
        const QStringList errors = log.errors.filter(QRegularExpression("^(?!Video Seek Failed)"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }

    // A display matrix turning the picture a quarter (written into the
    // track header of a copy) gives the rotation FFmpeg reports: -90.
    void rotation()
    {
        QTemporaryDir dir;
        const QString path = PatchedCopy(dir, "h264_gop24.mp4", "rot.mp4", [](QByteArray& b) {
            const qsizetype header = b.indexOf("tkhd");
            // The offset used below holds only for version 0, which stores times and duration in
            // 32 bits; version 1 widens them and moves the matrix 12 bytes further on.
            QVERIFY(header > 0 && b[header + 4] == 0); // version 0 header
            // Three rows of three big-endian values: 0x10000 is 1.0 in 16.16 fixed point, and the
            // last entry, 0x40000000, is 1.0 in 2.30. The two entries of opposite sign off the
            // diagonal make the quarter turn.
            const qint32 matrix[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
            for (int i = 0; i < 9; ++i)
                qToBigEndian(matrix[i], b.data() + header + 44 + 4 * i);
        });
        auto source = Probe(path);
        QCOMPARE(source->GetVideoStreamInfo(0, 0)->rotation, -90);
    }

    void audioRecords()
    {
        auto two = Probe(MediaPath("two_audio.mkv"));
        QCOMPARE(two->GetAudioStreamCount(), 2);
        QCOMPARE(two->GetVideoStreamCount(), 1);
        const AudioStreamInfo& en = *two->GetAudioStreamInfo(0, 0);
        const AudioStreamInfo& fr = *two->GetAudioStreamInfo(0, 1);
        QVERIFY(en.isValid && fr.isValid);
        // streamIndex counts all streams of the container, with the picture at 0, whereas the
        // second argument of GetAudioStreamInfo counts audio streams alone. Mixing the two would
        // pick the wrong track.
        QCOMPARE(en.streamIndex, 1);
        QCOMPARE(fr.streamIndex, 2);
        QCOMPARE(en.codecName, "aac");
        QCOMPARE(fr.codecName, "pcm_s16le");
        QCOMPARE(en.sampleRate, 48000);
        QCOMPARE(fr.sampleRate, 44100);
        // FFmpeg decodes AAC to one plane per channel, while 16 bit PCM is interleaved, so the
        // file covers both layouts.
        QVERIFY(en.isPlanar && !fr.isPlanar);
        QCOMPARE(fr.bytesPerSample, 2);
        QCOMPARE(en.channels, 1);
        QCOMPARE(en.channelLayoutMask, quint64(AV_CH_LAYOUT_MONO));
        QCOMPARE(QStringList({en.language, en.languageName, en.title}),
                 QStringList({"eng", "English", "English"}));
        QCOMPARE(QStringList({fr.language, fr.languageName, fr.title}),
                 QStringList({"fra", "French", "French"}));
        QCOMPARE(en.metadata.value("language"), "eng");
        // The English track starts at 0, the picture 21 ms in (Matroska
        // stores that first audio block before the first key frame).
        QCOMPARE(en.startTime.load(), qint64(0));
        // The offset is the video start minus the audio start, 21000 - 0 microseconds, so a
        // positive value means that the sound begins first.
        QCOMPARE(en.offsetToVideoStart.load(), qint64(21000));

        // Untitled tracks are numbered; an unknown language keeps its code.
        auto untitled = Probe(MediaPath("two_audio_untitled.mka"));
        QCOMPARE(untitled->GetAudioStreamInfo(0, 0)->title, "Track 1");
        QCOMPARE(untitled->GetAudioStreamInfo(0, 1)->title, "Track 2");
        QCOMPARE(untitled->GetAudioStreamInfo(0, 0)->language, "qaa");
        QCOMPARE(untitled->GetAudioStreamInfo(0, 0)->languageName, "");

        // Audio only: frames counted at the project rate (24): 2,999,998 us
        // (the last block's end) is 71 whole frames.
        auto wav = Probe(MediaPath("tone_48k_stereo.wav"));
        QCOMPARE(wav->GetVideoStreamCount(), 0);
        const AudioStreamInfo& a = *wav->GetAudioStreamInfo(0, 0);
        QCOMPARE(a.channels, 2);
        QCOMPARE(a.channelLayoutMask, quint64(AV_CH_LAYOUT_STEREO));
        QCOMPARE(a.sampleFormat, int(AV_SAMPLE_FMT_FLT));
        // Without a video stream the scanned end of the audio sets the duration.
        QCOMPARE(wav->GetDuration(), a.endTime.load());
        QCOMPARE(wav->GetFrameCount(), 71);
    }

    // An audio stream whose end cannot be found (a WAV cut inside its first
    // sample) ends at 0 with a warning, and the container's duration stays.
    void failedEndScanKeepsDuration()
    {
        QTemporaryDir dir;
        const QString path = PatchedCopy(dir, "tone_48k_stereo.wav", "cut.wav", [](QByteArray& b) {
            // Keeps the chunk's name and size field, 8 bytes, plus 4 bytes of sound. One stereo
            // sample of 32 bit floats takes 8 bytes, so only half of one is left. The size field
            // is not changed and still states the full length.
            b.truncate(b.indexOf("data") + 8 + 4);
        });
        testsupport::LogCapture log;
        auto source = Probe(path);
        QCOMPARE(source->GetAudioStreamInfo(0, 0)->endTime.load(), qint64(0));
        QVERIFY(!log.warnings.filter("Failed to set end time for audio stream (0)").isEmpty());
        // This is the container's value; the intact file ends at 2999998 by its audio scan, so the
        // two sources can be told apart.
        QCOMPARE(source->GetDuration(), qint64(2999999));
    }

    // Movies without an index (MPEG-TS, MPEG-PS) and with a start after 0:
    // the scanned video end trims the container's estimate, never below what
    // the stream holds; audio alone keeps the container's duration.
    void indexlessDurations_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("minDuration");
        QTest::addColumn<qint64>("maxDuration");
        QTest::addColumn<int>("frames");
        // Equal bounds demand an exact result: 96 frames at 24 per second, less one microsecond.
        QTest::newRow("h264 ts") << "h264_gop24.ts" << qint64(3999999) << qint64(3999999) << 96;
        QTest::newRow("h264 and aac ts")
            << "av_h264_aac.ts" << qint64(3999999) << qint64(3999999) << 96;
        QTest::newRow("mpeg-2 ps") << "mpeg2_gop12.mpg" << qint64(3999999) << qint64(3999999) << 96;
        // The audio-only file is given a range of 100 ms because its duration stays the
        // container's estimate. The -1 skips the frame count, as there is no video record to read
        // it from.
        QTest::newRow("mp2 ts") << "mp2_tone.ts" << qint64(2900000) << qint64(3000000) << -1;
    }

    void indexlessDurations()
    {
        QFETCH(QString, file);
        QFETCH(qint64, minDuration);
        QFETCH(qint64, maxDuration);
        QFETCH(int, frames);
        auto source = Probe(MediaPath(file));
        QCOMPARE(source->GetError(), 0);
        const qint64 duration = source->GetDuration();
        QVERIFY2(duration >= minDuration && duration <= maxDuration,
                 qPrintable(QString::number(duration)));
        if (frames >= 0)
            QCOMPARE(source->GetVideoStreamInfo(0, 0)->frameCount.load(), frames);
        // Audio after a later video start is placed by its distance to it.
        for (int i = 0; i < source->GetAudioStreamCount(); ++i) {
            const AudioStreamInfo* audio = source->GetAudioStreamInfo(0, i);
            const VideoStreamInfo* video = source->GetVideoStreamInfo(0, 0);
            // The same rule as in audioRecords, computed here from the record's own start times. A
            // file without video yields a null record, and the offset must then be 0.
            QCOMPARE(audio->offsetToVideoStart.load(),
                     video ? video->startTime.load() - audio->startTime.load() : qint64(0));
        }
    }

    // A video stream no decoder reads keeps an invalid record: the container's
    // duration stays, and the audio keeps its own timing (no video start).
    void undecodableVideoKeepsDuration()
    {
        QTemporaryDir dir;
        const QString path =
            PatchedCopy(dir, "av_h264_aac.mp4", "unknown.mp4", [](QByteArray& b) {
                // The text "avc1" can also stand among the brands at the start of an MP4 file, so
                // the last match is taken and must lie behind the "stsd" box that holds the sample
                // entries.
                const qsizetype entry = b.lastIndexOf("avc1");
                QVERIFY(entry > b.indexOf("stsd"));
                // The new code has the same four bytes of length, so nothing in the file moves and
                // only the choice of decoder is affected.
                b.replace(entry, 4, "zzzz");
            });
        testsupport::LogCapture log;
        auto source = Probe(path);
        // The stream is still counted although it cannot be opened; callers have to look at
        // isValid before they use the other fields of a record.
        QCOMPARE(source->GetVideoStreamCount(), 1);
        QVERIFY(!source->GetVideoStreamInfo(0, 0)->isValid);
        QVERIFY(source->GetAudioStreamInfo(0, 0)->isValid);
        QCOMPARE(source->GetAudioStreamInfo(0, 0)->offsetToVideoStart.load(), qint64(0));
        // The limit is a minimum because the value comes from the container and is not trimmed by
        // a scanned video end.
        QVERIFY2(source->GetDuration() >= 2999999, qPrintable(QString::number(source->GetDuration())));
        QVERIFY(log.HasErrorContaining("Failed to open video stream at index 0 for parsing"));
    }

    // Failures still announce the source; its error says what went wrong.
    // Paths that name other protocols are local file names that do not exist.
    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString media = testsupport::MediaDir();
        // Error 1 goes with a file that is not found, and 3 with one that exists but cannot be
        // opened as media.
        QTest::newRow("missing") << media + "/nothing.mp4" << 1 << "File not found: ";
        QTest::newRow("garbage") << media + "/garbage.mp4" << 3 << "Failed to open input for parsing: ";
        QTest::newRow("index at the cut end")
            << media + "/truncated.mp4" << 3 << "Failed to open input for parsing: ";
        QTest::newRow("http") << "http://127.0.0.1:9/movie.mp4" << 1 << "File not found: ";
        // Both parts name an existing movie, so FFmpeg's concat protocol could open them; error 1
        // shows that the whole string was taken as one file name.
        QTest::newRow("concat") << "concat:" + media + "/h264_gop24.mp4|" + media + "/h264_gop24.mp4"
                                << 1 << "File not found: ";
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(int, error);
        QFETCH(QString, message);
        testsupport::LogCapture log;
        Source source(path, QString(), QUuid());
        // Parsed is emitted during Parse, so the spy must be connected before the call. One signal
        // is expected even on failure, so that code waiting for the source is not left hanging.
        QSignalSpy parsed(&source, &Source::Parsed);
        AvParser().Parse(&source, 0);
        QCOMPARE(parsed.count(), 1);
        QCOMPARE(source.GetError(), error);
        QCOMPARE(source.GetVideoStreamCount(), 0);
        QVERIFY2(log.HasErrorContaining(message), qPrintable(log.errors.join('\n')));
    }

    // A local file whose name looks like a protocol is read as that file.
    void protocolLookingNameIsLocal()
    {
        QTemporaryDir dir;
        // A colon is an ordinary character in file names on Unix-like systems. The prefix is one
        // that FFmpeg would otherwise take as a protocol.
        const QString path = dir.filePath("concat:copy.mp4");
        QVERIFY(QFile::copy(MediaPath("h264_gop24.mp4"), path));
        auto source = Probe(path);
        QCOMPARE(source->GetError(), 0);
        // The count of 96 matches the movie that was copied, which shows that its content was
        // really read.
        QCOMPARE(source->GetVideoStreamInfo(0, 0)->frameCount.load(), 96);
    }

    // Later files of a sequence: each probe appends that file's records and
    // announces Updated. A file without pictures (a sound file named like a
    // frame), one without stream information and a missing one each keep one
    // invalid placeholder record at index 0.
    void sequenceFiles()
    {
        QTemporaryDir dir;
        for (int i = 1; i <= 3; ++i)
            QFile::copy(MediaPath(QString("seq/img.%1.png").arg(i, 4, 10, QChar('0'))),
                        dir.filePath(QString("img.%1.png").arg(i, 4, 10, QChar('0'))));
        QFile::copy(MediaPath("tone_44k_mono.wav"), dir.filePath("img.0004.png"));
        QFile garbage(dir.filePath("img.0005.png"));
        garbage.open(QIODevice::WriteOnly);
        garbage.write(QByteArray(4096, 'x'));
        // The object lives until the end of the test, so it must be closed here for its bytes to
        // reach the disk before the parse.
        garbage.close();

        testsupport::LogCapture log;
        // The range fixes the file count at 6, although img.0006.png is never created. Indexes
        // start at 0 and frame numbers at 1: index 3 is the sound file, 4 the garbage and 5 the
        // missing file.
        Source source(dir.filePath("img.####.png 1-6"), QString(), QUuid());
        QCOMPARE(source.GetFileCount(), 6);
        QSignalSpy parsed(&source, &Source::Parsed);
        QSignalSpy updated(&source, &Source::Updated);
        // Index 0 has to be parsed first, as it is the call that announces Parsed; the later ones
        // add to a source that is already parsed.
        for (int i = 0; i < 6; ++i)
            AvParser().Parse(&source, i);
        AvParser().Parse(&source, 5); // the missing file again
        QCOMPARE(parsed.count(), 1);
        // Seven calls were made: the first gave Parsed, the other five of the loop and the repeat
        // for index 5 each gave Updated.
        QCOMPARE(updated.count(), 6);

        for (int i = 0; i < 3; ++i) {
            QVERIFY(source.IsFileParsedAt(i));
            QVERIFY(source.GetVideoStreamInfo(i, 0)->isValid);
            QCOMPARE(source.GetVideoStreamInfo(i, 0)->fileIndex, i);
        }
        for (int i = 3; i < 6; ++i) {
            const VideoStreamInfo* placeholder = source.GetVideoStreamInfo(i, 0);
            QVERIFY2(placeholder && !placeholder->isValid, qPrintable(QString::number(i)));
            // No second record may exist. For index 5 this also proves that parsing the missing
            // file twice did not append another placeholder.
            QVERIFY(!source.GetVideoStreamInfo(i, 1));
        }
        QVERIFY(source.IsFileMissingAt(5));
        // Unreadable and missing files still count as frames, so the later ones keep their place
        // on the timeline.
        QCOMPARE(source.GetFrameCount(), 6);
    }
};

// Creates a core application without a GUI, so the tests need no display. The moc output is
// included after the class because Q_OBJECT is used in a source file, not a header.
QTEST_GUILESS_MAIN(TestAvParser)
#include "tst_avparser.moc"
