// lmv-test-needs: media
#include "app/FrameTime.h"
#include "app/Settings.h"
#include "media/AvParser.h"
#include "media/PictureConverter.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecoder.h"

#include "PictureMd5.h"
#include "TestSupport.h"
#include "VideoDecoderRig.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <limits>
#include <memory>

using testsupport::PictureMd5;

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

using Decoded = testsupport::DecodedPicture;

// ffmpeg's md5 of every frame converted the way the decoder converts it;
// each picture at its own size.
QList<QByteArray> FfmpegFrameMd5s(const QString& path, const QString& pixelFormat)
{
    // The decoder's flags (checked in frameExact).
    const QByteArray flags = "bilinear+full_chroma_int+accurate_rnd";
    const QByteArray out = testsupport::RunProgram(
        testsupport::FfmpegPath(),
        {"-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v:0", "-autoscale", "0",
         "-sws_flags", flags, "-f", "framemd5", "-pix_fmt", pixelFormat, "-"});
    QList<QByteArray> md5s;
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            md5s << line.split(',').last().trimmed();
    return md5s;
}

// The shared rig, stepped here as the tests below need: emitted frames are
// taken from the queue in order.
class Rig : public testsupport::VideoDecoderRig
{
public:
    using VideoDecoderRig::VideoDecoderRig;

    // Steps until the given status (or a step limit), collecting what comes
    // out: frames in order (repeats included), null markers counted.
    QList<Decoded> Run(DecodeStatus until, DecodeStatus* last, int* nulls = nullptr)
    {
        QList<Decoded> out;
        for (int step = 0; step < 5000; ++step) {
            *last = decoder.DecodeNext();
            while (!frames.empty()) {
                VideoFramePtr f = std::move(frames.front());
                frames.pop_front();
                if (f)
                    out.append({Index(*f), PictureMd5(*f)});
                else if (nulls)
                    ++*nulls;
            }
            if (*last == until || *last == DecodeStatus::Busy)
                break;
        }
        return out;
    }
};

// Backward output with each chunk's repeated boundary frame dropped.
QList<Decoded> WithoutRepeats(const QList<Decoded>& in)
{
    QList<Decoded> out;
    for (const Decoded& d : in)
        if (out.isEmpty() || out.last().index != d.index)
            out << d;
    return out;
}

// Restores the two settings the decoder reads.
struct SettingsGuard
{
    bool hardware = settings::hardwareRenderingEnabled.load();
    bool bitDepth = settings::useVideoSourceBitDepth.load();
    ~SettingsGuard()
    {
        settings::hardwareRenderingEnabled = hardware;
        settings::useVideoSourceBitDepth = bitDepth;
    }
};

} // namespace

class TestVideoDecoder : public QObject
{
    Q_OBJECT

private slots:
    // Every frame, forwards, backwards and after seeks, is exactly ffmpeg's
    // frame, for short and long GOPs with B-frames, odd sizes, 4:4:4, 10-bit,
    // fractional rates and a picture size that changes midway; in the default
    // layout and in the layouts that keep the source's bit depth or feed the
    // software renderer.
    void frameExact_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("keepBitDepth");
        QTest::addColumn<bool>("hardware");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("ffmpegFormat");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<QList<int>>("seeks");
        const QList<int> gop24Seeks{0, 1, 2, 23, 24, 25, 47, 95, 50, 3};
        QTest::newRow("h264 gop 24") << "h264_gop24.mp4" << false << true << 2 << "yuv420p" << 96 << gop24Seeks;
        QTest::newRow("h264 gop 24 mpeg-ts") << "h264_gop24.ts" << false << true << 2 << "yuv420p" << 96
                                             << gop24Seeks;
        QTest::newRow("mpeg2 gop 12 mpeg-ps") << "mpeg2_gop12.mpg" << false << true << 2 << "yuv420p" << 96
                                              << QList<int>{0, 1, 11, 12, 13, 50, 95, 40, 3};
        QTest::newRow("h264 gop 250") << "h264_gop250.mp4" << false << true << 2 << "yuv420p" << 300
                                      << QList<int>{0, 249, 250, 251, 299, 120, 1};
        QTest::newRow("h264 key frames 0 5 31 90")
            << "h264_keys_0_5_31_90.mp4" << false << true << 2 << "yuv420p" << 96
            << QList<int>{0, 4, 5, 6, 30, 31, 32, 89, 90, 91, 95, 7};
        QTest::newRow("h264 open gop 48") << "h264_open_gop48.mp4" << false << true << 2 << "yuv420p" << 150
                                          << QList<int>{0, 47, 48, 49, 95, 96, 97, 149, 60};
        QTest::newRow("h264 open gop 48 mpeg-ts")
            << "h264_open_gop48.ts" << false << true << 2 << "yuv420p" << 150 << QList<int>{0, 46, 48, 50, 149, 99};
        QTest::newRow("h264 29.97") << "h264_2997.mp4" << false << true << 2 << "yuv420p" << 60
                                    << QList<int>{0, 1, 2, 3, 14, 15, 16, 59, 31};
        QTest::newRow("h264 23.976 mkv") << "h264_23976.mkv" << false << true << 2 << "yuv420p" << 48
                                         << QList<int>{0, 1, 3, 11, 12, 13, 47, 25};
        QTest::newRow("ffv1 321x241 420") << "ffv1_321x241_420.mkv" << false << true << 2 << "yuv420p" << 12
                                          << QList<int>{0, 6, 11, 3};
        QTest::newRow("h264 321x241 444") << "h264_321x241_444.mkv" << false << true << 2 << "yuv420p" << 24
                                          << QList<int>{0, 11, 12, 23};
        QTest::newRow("prores 10 bit") << "prores10.mov" << false << true << 2 << "yuv420p" << 24
                                       << QList<int>{0, 10, 23};
        QTest::newRow("prores source depth 422p16") << "prores10.mov" << true << true << 4
                                                    << "yuv422p16le" << 24 << QList<int>{5, 23};
        QTest::newRow("odd 444 source depth 444p16") << "h264_321x241_444.mkv" << true << true << 5
                                                     << "yuv444p16le" << 24 << QList<int>{13};
        QTest::newRow("software renderer rgb24") << "h264_gop24.mp4" << false << false << 0 << "rgb24"
                                                 << 96 << QList<int>{30};
        QTest::newRow("rgb odd size") << "png_rgb_317x239.mov" << false << true << 0 << "rgb24" << 6
                                       << QList<int>{0, 3, 5};
        QTest::newRow("rgba odd size") << "png_rgba_odd.mov" << false << true << 1 << "rgba" << 6
                                       << QList<int>{0, 4};
        QTest::newRow("pq source depth 420p16") << "h264_bt2020_pq.mkv" << true << true << 3
                                                << "yuv420p16le" << 10 << QList<int>{0, 9, 4};
        QTest::newRow("late start") << "h264_late_start.mkv" << false << true << 2 << "yuv420p" << 48
                                    << QList<int>{0, 1, 12, 47};
    }

    void frameExact()
    {
        QFETCH(QString, file);
        QFETCH(bool, keepBitDepth);
        QFETCH(bool, hardware);
        QFETCH(int, layout);
        QFETCH(QString, ffmpegFormat);
        QFETCH(int, frameCount);
        QFETCH(QList<int>, seeks);
        SettingsGuard guard;
        settings::useVideoSourceBitDepth = keepBitDepth;
        settings::hardwareRenderingEnabled = hardware;

        QCOMPARE(PictureConverter::ScalerFlags(), SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND);
        const QString path = testsupport::MediaPath(file);
        const QList<QByteArray> reference = FfmpegFrameMd5s(path, ffmpegFormat);
        QCOMPARE(reference.size(), frameCount);
        CheckDecoder(path, layout, reference, seeks);
    }

    // A raw H.264 stream whose pictures change from 320x240 to 352x288: each
    // picture keeps its own size (no read or write past a buffer) and bytes.
    // The raw stream has no timestamps, so it plays forwards; the same
    // stream in a container also plays backwards and seeks exactly.
    void sizeChangeMidStream()
    {
        const QString raw = testsupport::MediaPath("size_change.h264");
        const QList<QByteArray> reference = FfmpegFrameMd5s(raw, "yuv420p");
        QCOMPARE(reference.size(), 48);

        Rig rig(raw);
        QVERIFY(rig.Open());
        rig.decoder.SetForward(true);
        rig.decoder.Seek(0);
        DecodeStatus last{};
        rig.frames.clear();
        QList<QByteArray> md5s;
        QList<QSize> sizes;
        for (int step = 0; step < 500 && last != DecodeStatus::EndReached; ++step) {
            last = rig.decoder.DecodeNext();
            for (const VideoFramePtr& f : rig.frames)
                if (f) {
                    md5s << PictureMd5(*f);
                    sizes << QSize(f->width, f->height);
                    QCOMPARE(f->planes[0].height(), f->height);
                }
            rig.frames.clear();
        }
        QCOMPARE(md5s, reference);
        QCOMPARE(sizes.first(), QSize(320, 240));
        QCOMPARE(sizes.last(), QSize(352, 288));

        QTemporaryDir dir;
        const QString mkv = dir.filePath("size_change.mkv");
        int exitCode = -1;
        testsupport::RunProgram(testsupport::FfmpegPath(),
                                {"-nostdin", "-loglevel", "error", "-r", "24", "-f", "h264", "-i", raw,
                                 "-c", "copy", mkv},
                                &exitCode);
        QCOMPARE(exitCode, 0);
        CheckDecoder(mkv, 2, FfmpegFrameMd5s(mkv, "yuv420p"), {0, 23, 24, 25, 47, 10});
    }

    // Containers that time some pictures only from the decoder's output or
    // seek by a stream other than the video: an MPEG-4 part 2 AVI with
    // B-frames (only the B-frames carry a presentation time; the last
    // picture comes out of the drain without any, and after a seek to the
    // last key frame it is the only one) and MPEG-TS with MP2 or AC-3 audio
    // (which libavformat would take as its default stream for a seek to the
    // start, landing after the first key frame). Every frame forwards,
    // backwards, in the first GOP and the last one, exactly ffmpeg's.
    void containerTiming_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<QList<int>>("seeks");
        const QStringList video{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25"};
        const QStringList sine{"-f", "lavfi", "-i", "sine=sample_rate=48000"};
        QTest::newRow("mpeg4 avi b-frames")
            << video + QStringList{"-t", "4", "-c:v", "mpeg4", "-bf", "2", "-g", "25"} << "x.avi" << 100
            << QList<int>{99, 0, 1, 12, 24, 25, 98, 75, 96, 97};
        for (const char* codec : {"mp2", "ac3"})
            QTest::newRow(qPrintable(QStringLiteral("h264 mpeg-ts %1 audio").arg(codec)))
                << video + sine
                       + QStringList{"-t", "2", "-c:v", "libx264", "-preset", "ultrafast", "-g", "25",
                                     "-c:a", codec}
                << "av.ts" << 50 << QList<int>{0, 1, 5, 12, 24, 25, 49, 3};
    }

    void containerTiming()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(int, frameCount);
        QFETCH(QList<int>, seeks);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        int exitCode = -1;
        testsupport::RunProgram(testsupport::FfmpegPath(),
                                QStringList{"-nostdin", "-loglevel", "error"} + args + QStringList{path},
                                &exitCode);
        QCOMPARE(exitCode, 0);
        const QList<QByteArray> reference = FfmpegFrameMd5s(path, "yuv420p");
        QCOMPARE(reference.size(), frameCount);
        {
            Rig rig(path);
            QVERIFY(rig.Open());
            QCOMPARE(rig.Info().frameCount.load(), frameCount);
        }
        CheckDecoder(path, 2, reference, seeks);
    }

    // An export decoder keeps one packed copy per picture, the raw video
    // ffmpeg reads (odd sizes included), and never keeps the source's depth.
    void exportFramesArePacked()
    {
        SettingsGuard guard;
        settings::useVideoSourceBitDepth = true;
        const QString path = testsupport::MediaPath("h264_321x241_444.mkv");
        const QList<QByteArray> reference = FfmpegFrameMd5s(path, "yuv420p");
        Rig rig(path, true);
        QVERIFY(rig.Open());
        QCOMPARE(rig.decoder.GetPixelLayout(), 2);
        rig.decoder.Seek(0);
        DecodeStatus last{};
        QList<QByteArray> md5s;
        for (int step = 0; step < 500 && last != DecodeStatus::EndReached; ++step) {
            last = rig.decoder.DecodeNext();
            for (const VideoFramePtr& f : rig.frames) {
                if (!f)
                    continue;
                QVERIFY(f->contiguousData && !f->planeBuffers[0] && f->planes[0].isNull());
                QCOMPARE(f->byteSize, int64_t(321 * 241 + 2 * 161 * 121));
                md5s << PictureMd5(*f);
            }
            rig.frames.clear();
        }
        QCOMPARE(md5s, reference);
    }

    // Backward decoding from the end: the last frame, then the end marker,
    // then older frames; each chunk's boundary frame comes twice; the frame at
    // time 0 ends with StartReached.
    void backwardFromEndAndChunkBoundaries()
    {
        Rig rig(testsupport::MediaPath("h264_gop24.mp4"));
        QVERIFY(rig.Open());
        rig.decoder.SetForward(false);
        rig.decoder.Seek(kMaxTime);
        QCOMPARE(rig.decoder.GetSeekTarget(), kMaxTime);

        QCOMPARE(rig.decoder.DecodeNext(), DecodeStatus::Ok);
        QCOMPARE(rig.frames.size(), size_t(2));
        QVERIFY(rig.frames[0]);
        QCOMPARE(rig.Index(*rig.frames[0]), 95);
        QVERIFY(!rig.frames[1]); // end of stream
        rig.frames.clear();

        DecodeStatus last{};
        int nulls = 0;
        const QList<Decoded> out = rig.Run(DecodeStatus::StartReached, &last, &nulls);
        QCOMPARE(last, DecodeStatus::StartReached);
        QCOMPARE(nulls, 0);
        QCOMPARE(out.first().index, 94);
        QCOMPARE(out.last().index, 0);
        QVERIFY(out.size() > 95); // boundary frames come twice
        for (int i = 1; i < out.size(); ++i)
            QVERIFY(out[i].index == out[i - 1].index || out[i].index == out[i - 1].index - 1);
    }

    // A stream whose first picture starts after time 0 (its record's start
    // told otherwise): backward decoding delivers the first picture once and
    // reports the start instead of seeking back to it forever.
    void backwardReachesLateFirstPicture()
    {
        Rig rig(testsupport::MediaPath("h264_late_start.mkv"));
        rig.source->GetVideoStreamInfoForWrite(0, 0)->startTime = 0;
        QVERIFY(rig.Open());
        rig.decoder.SetForward(false);
        rig.decoder.Seek(FrameToTime(30, rig.Info().frameDuration));
        DecodeStatus last{};
        const QList<Decoded> out = WithoutRepeats(rig.Run(DecodeStatus::StartReached, &last));
        QCOMPARE(last, DecodeStatus::StartReached);
        QCOMPARE(out.first().index, 30 + 0); // 0.5 s later in media time
        QCOMPARE(out.last().index, 12);      // the first picture, at 0.5 s
        QCOMPARE(out.size(), 30 - 12 + 1);
    }

    // Opening another file midway through a backward chunk delivers nothing
    // of the old file.
    void reopenStartsClean()
    {
        Rig rig(testsupport::MediaPath("h264_gop24.mp4"));
        QVERIFY(rig.Open());
        rig.decoder.SetForward(false);
        rig.decoder.Seek(FrameToTime(40, rig.Info().frameDuration));
        QCOMPARE(rig.decoder.DecodeNext(), DecodeStatus::Ok);
        rig.frames.clear();

        Source other(testsupport::MediaPath("ffv1_321x241_420.mkv"), QString(), QUuid());
        AvParser().Parse(&other, 0);
        QVERIFY(rig.decoder.Open(&other, 0, 0));
        rig.decoder.SetForward(true);
        rig.decoder.Seek(0);
        for (int step = 0; step < 50 && rig.frames.empty(); ++step)
            QCOMPARE(rig.decoder.DecodeNext(), DecodeStatus::Ok);
        QVERIFY(!rig.frames.empty());
        QCOMPARE(rig.frames.front()->width, 321);
        QCOMPARE(rig.frames.front()->startTime, int64_t(0));
        rig.decoder.Close();
    }

    // Backward decoding that starts on any picture, key frames and pictures
    // inside B-frame runs alike, so that its chunks end at every kind of
    // picture, and with convert windows shorter than a GOP (a long GOP then
    // takes several chunks, each decoded from the same key frame): every
    // frame is ffmpeg's, newest first, down to the first. An intra-only
    // stream played from its end starts a window before it, and its last
    // joined chunk reaches the stream's start.
    void backwardChunkJoins_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("windowFrames"); // 0: the default memory
        QTest::addColumn<QList<int>>("starts"); // -1: from the end
        QTest::newRow("gop 24, b-frames") << "h264_gop24.mp4" << 0 << QList<int>{26, 27, 47, 48, 49, 50};
        QTest::newRow("open gop, mpeg-ts") << "h264_open_gop48.ts" << 0 << QList<int>{45, 46, 47, 50, 51, 97};
        QTest::newRow("irregular key frames") << "h264_keys_0_5_31_90.mp4" << 0 << QList<int>{6, 33, 91};
        QTest::newRow("gop 250, 24-frame window") << "h264_gop250.mp4" << 1 << QList<int>{299, 131};
        QTest::newRow("gop 250, 70-frame window") << "h264_gop250.mp4" << 70 << QList<int>{261, 200};
        QTest::newRow("open gop, 30-frame window") << "h264_open_gop48.mp4" << 30 << QList<int>{95, 140};
        QTest::newRow("intra-only, 24-frame window") << "prores_3s.mov" << 1 << QList<int>{-1, 49, 23};
    }

    void backwardChunkJoins()
    {
        QFETCH(QString, file);
        QFETCH(int, windowFrames);
        QFETCH(QList<int>, starts);
        const QString path = testsupport::MediaPath(file);
        const QList<QByteArray> reference = FfmpegFrameMd5s(path, "yuv420p");
        Rig rig(path);
        QVERIFY(rig.Open());
        if (windowFrames > 0) {
            const VideoStreamInfo& info = rig.Info();
            rig.decoder.SetBackwardChunkBytes(int64_t(windowFrames) * info.width * info.height * 3 / 2);
        }
        for (const int wanted : starts) {
            const int start = wanted < 0 ? int(reference.size()) - 1 : wanted;
            rig.decoder.SetForward(false);
            rig.decoder.Seek(wanted < 0 ? std::numeric_limits<int64_t>::max()
                                        : FrameToTime(start, rig.Info().frameDuration));
            rig.frames.clear();
            DecodeStatus last{};
            const QList<Decoded> out = WithoutRepeats(rig.Run(DecodeStatus::StartReached, &last));
            QCOMPARE(last, DecodeStatus::StartReached);
            QCOMPARE(out.size(), start + 1);
            for (int i = 0; i < out.size(); ++i) {
                QCOMPARE(out[i].index, start - i);
                QCOMPARE(out[i].md5, reference[start - i]);
            }
        }
    }

    void abortDuringBackwardChunk()
    {
        Rig rig(testsupport::MediaPath("h264_gop250.mp4"));
        QVERIFY(rig.Open());
        connect(&rig.decoder, &VideoDecoder::ProcessEventsRequested, &rig.decoder,
                [&rig] { rig.decoder.AbortDecode(); });
        rig.decoder.SetForward(false);
        rig.decoder.Seek(FrameToTime(200, rig.Info().frameDuration));
        QCOMPARE(rig.decoder.DecodeNext(), DecodeStatus::Ok);
        QVERIFY(rig.frames.empty());
        QCOMPARE(rig.decoder.GetBusyWorkerCount(), 0);
    }

    // An abort while the next older chunk is already in the codec (joined
    // without a flush) leaves no packet in flight, and a seek afterwards
    // decodes exactly from there.
    void abortBetweenJoinedChunks()
    {
        const QString path = testsupport::MediaPath("h264_gop24.mp4");
        const QList<QByteArray> reference = FfmpegFrameMd5s(path, "yuv420p");
        Rig rig(path);
        QVERIFY(rig.Open());
        rig.decoder.SetForward(false);
        rig.decoder.Seek(FrameToTime(90, rig.Info().frameDuration));
        // Into the second chunk: the third is joined by then.
        for (int step = 0; step < 40; ++step)
            QCOMPARE(rig.decoder.DecodeNext(), DecodeStatus::Ok);
        rig.frames.clear();
        const QMetaObject::Connection abort = connect(&rig.decoder, &VideoDecoder::ProcessEventsRequested,
                                                      &rig.decoder, [&rig] { rig.decoder.AbortDecode(); });
        for (int step = 0; step < 30; ++step)
            QCOMPARE(rig.decoder.DecodeNext(), DecodeStatus::Ok);
        QCOMPARE(rig.decoder.GetBusyWorkerCount(), 0);
        disconnect(abort);

        rig.decoder.Seek(FrameToTime(70, rig.Info().frameDuration));
        rig.frames.clear();
        DecodeStatus last{};
        const QList<Decoded> out = WithoutRepeats(rig.Run(DecodeStatus::StartReached, &last));
        QCOMPARE(last, DecodeStatus::StartReached);
        QCOMPARE(out.size(), 71);
        for (int i = 0; i < out.size(); ++i) {
            QCOMPARE(out[i].index, 70 - i);
            QCOMPARE(out[i].md5, reference[70 - i]);
        }
    }

    void seekTargets()
    {
        Rig rig(testsupport::MediaPath("h264_gop24.mp4"));
        QVERIFY(rig.Open());
        const double fd = rig.Info().frameDuration;
        rig.decoder.Seek(int64_t(1.5 * fd)); // within two frames of 0
        QCOMPARE(rig.decoder.GetSeekTarget(), int64_t(0));
        const int64_t time = FrameToTime(10, fd);
        rig.decoder.Seek(time);
        QCOMPARE(rig.decoder.GetSeekTarget(), int64_t(time - 2 * fd));
        rig.decoder.SetForward(false); // backwards the chunk ends at the time itself
        rig.decoder.Seek(time);
        QCOMPARE(rig.decoder.GetSeekTarget(), time);
        rig.decoder.Seek(kMaxTime);
        QCOMPARE(rig.decoder.GetSeekTarget(), kMaxTime);
    }

    // The scan fills the stream's times: first frame, end of the last frame,
    // frame count.
    void streamTimeScan()
    {
        Rig rig(testsupport::MediaPath("h264_gop24.mp4"));
        const VideoStreamInfo* info = rig.source->GetVideoStreamInfo(0, 0);
        QCOMPARE(info->startTime.load(), int64_t(0));
        QCOMPARE(info->streamEndTime.load(), int64_t(95 * (1000000.0 / 24)) + 41666);
        QCOMPARE(info->frameCount.load(), 96);

        // Index-less containers: the scan finds the last picture, not one
        // frame after the last key frame.
        Rig ts(testsupport::MediaPath("h264_gop24.ts"));
        const VideoStreamInfo* tsInfo = ts.source->GetVideoStreamInfo(0, 0);
        QCOMPARE(tsInfo->frameCount.load(), 96);
        QCOMPARE(tsInfo->streamEndTime.load(), int64_t(95 * (1000000.0 / 24)) + 41666);

        Rig late(testsupport::MediaPath("h264_late_start.mkv"));
        QCOMPARE(late.source->GetVideoStreamInfo(0, 0)->startTime.load(), int64_t(500000));
        QCOMPARE(late.source->GetVideoStreamInfo(0, 0)->frameCount.load(), 48);
    }

    // Damaged, missing and unusable inputs fail with a logged error, once per
    // file, and leave a decoder that can be opened again.
    void badInputs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("error");
        QTest::newRow("garbage") << "garbage.mp4" << "Failed to open input for parsing: " << 3;
        QTest::newRow("truncated") << "truncated.mp4" << "Failed to open input for parsing: " << 3;
        QTest::newRow("missing") << "no_such_file.mp4" << "File not found: " << 1;
    }

    void badInputs()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(int, error);
        const QString path = QDir(testsupport::MediaDir()).filePath(file);
        testsupport::LogCapture log;
        Source source(path, QString(), QUuid());
        VideoDecoder decoder(false);
        decoder.UseInlineWorker();
        QVERIFY(!decoder.Open(&source, 0, -1));
        QVERIFY(log.HasErrorContaining(message + QFileInfo(path).absoluteFilePath()));
        QCOMPARE(source.GetError(), error);
        QCOMPARE(int(source.GetFileErrorAt(0)), error);
        const int logged = log.errors.size();
        QVERIFY(!decoder.Open(&source, 0, -1));
        QCOMPARE(log.errors.size(), logged); // reported once
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::EndReached); // nothing to decode
        decoder.SetForward(false);
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::StartReached);
        QVERIFY(decoder.Open(nullptr, 0, 0)); // a reset
        decoder.Shutdown();
    }

    // A stream that exists but has no video; stream discard switches.
    void streamSelection()
    {
        Source audio(testsupport::MediaPath("tone_48k_stereo.wav"), QString(), QUuid());
        AvParser().Parse(&audio, 0);
        testsupport::LogCapture log;
        VideoDecoder decoder(false);
        decoder.UseInlineWorker();
        QVERIFY(!decoder.Open(&audio, 0, 0));
        QVERIFY(log.HasErrorContaining("Failed to open video stream. Media does not have any video streams."));

        Rig rig(testsupport::MediaPath("h264_gop24.mp4"));
        QVERIFY(!rig.decoder.Open(rig.source.get(), 0, 3));
        QVERIFY(log.HasErrorContaining("Failed to open video stream. Unknown stream specified."));
        QVERIFY(rig.Open());
        QCOMPARE(rig.decoder.OpenAudioStream(-1), -1);
        QVERIFY(log.HasErrorContaining("Failed to find audio stream (Stream not found)"));
        rig.decoder.DiscardOtherStreams(7);
        QCOMPARE(rig.decoder.GetFormatContext()->streams[0]->discard, AVDISCARD_ALL);
        rig.decoder.EnableAllStreams();
        QCOMPARE(rig.decoder.GetFormatContext()->streams[0]->discard, AVDISCARD_DEFAULT);
        decoder.Shutdown();
    }

private:
    void CheckDecoder(const QString& path, int layout, const QList<QByteArray>& reference,
                      const QList<int>& seeks)
    {
        Rig rig(path);
        QVERIFY(rig.Open());
        QCOMPARE(rig.decoder.GetPixelLayout(), layout);

        DecodeStatus last{};
        int nulls = 0;
        rig.decoder.SetForward(true);
        rig.decoder.Seek(0);
        const QList<Decoded> forward = rig.Run(DecodeStatus::EndReached, &last, &nulls);
        QCOMPARE(last, DecodeStatus::EndReached);
        QCOMPARE(nulls, 1);
        QCOMPARE(forward.size(), reference.size());
        for (int i = 0; i < forward.size(); ++i) {
            QCOMPARE(forward[i].index, i);
            QCOMPARE(forward[i].md5, reference[i]);
        }

        rig.decoder.SetForward(false);
        rig.decoder.Seek(kMaxTime);
        const QList<Decoded> backward = WithoutRepeats(rig.Run(DecodeStatus::StartReached, &last));
        QCOMPARE(last, DecodeStatus::StartReached);
        QCOMPARE(backward.size(), reference.size());
        for (int i = 0; i < backward.size(); ++i) {
            const int n = int(reference.size()) - 1 - i;
            QCOMPARE(backward[i].index, n);
            QCOMPARE(backward[i].md5, reference[n]);
        }

        for (const int n : seeks) {
            const Decoded d = rig.SeekTo(n);
            QCOMPARE(d.index, n);
            QCOMPARE(d.md5, reference[n]);
        }
    }
};

QTEST_GUILESS_MAIN(TestVideoDecoder)
#include "tst_videodecoder.moc"
