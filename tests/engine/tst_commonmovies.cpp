// lmv-test-needs: media ffmpeg

#include "app/FrameTime.h"
#include "media/AudioDecoder.h"
#include "media/AvParser.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecoder.h"

#include "PictureMd5.h"
#include "TestSupport.h"
#include "VideoDecoderRig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>

// Movies as a studio meets them, each made by the ffmpeg program the way its
// users make them: pictures forwards and backwards are ffmpeg's, seeks into
// the first GOP and to the last frame find their picture, the audio comes
// out as many samples as ffmpeg decodes, backwards as forwards. (That a
// 120 fps movie hands out every picture at 1x is a rate, measured with
// lumivane-bench play, not here.)
namespace {

// Backward runs seek here: a time later than any movie's end, so the run starts at the last
// picture without knowing the duration.
constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();

using Picture = testsupport::DecodedPicture;

// The shared rig (a probed source with the video decoder the player runs,
// inline), run whole in either direction.
class VideoRig : public testsupport::VideoDecoderRig
{
public:
    using VideoDecoderRig::VideoDecoderRig;

    // Decodes until the status, the pictures in the order they came, each
    // once (a backward chunk's boundary picture comes twice).
    QList<Picture> Run(bool forward, DecodeStatus until, DecodeStatus* last)
    {
        decoder.SetForward(forward);
        decoder.Seek(forward ? 0 : kMaxTime);
        // Whatever the rig still holds from an earlier run or seek is dropped, so that only
        // pictures of this run are counted.
        frames.clear();
        QList<Picture> out;
        // The step limit ends the loop for a decoder that never reports the wanted status; *last
        // then holds another status and the caller's comparison fails.
        for (int step = 0; step < 20000; ++step) {
            *last = decoder.DecodeNext();
            // Only the picture just before is compared: 50, 49, 49, 48 becomes 50, 49, 48. A
            // repeat further apart stays in the list and shows up as a wrong count or index.
            for (const VideoFramePtr& f : frames)
                if (f && (out.isEmpty() || out.last().index != Index(*f)))
                    out.append({Index(*f), testsupport::PictureMd5(*f)});
            // Cleared after the pictures are taken and before the status is tested, so pictures
            // that arrive together with the final status still count.
            frames.clear();
            if (*last == until)
                break;
        }
        return out;
    }
};

// The first audio stream decoded whole, forwards from the start or backwards
// from the end (its blocks put back in time order).
struct AudioRun
{
    QByteArray samples;
    int64_t firstStart = -1; // container time of the earliest block
    DecodeStatus last = DecodeStatus::Ok;

    // Needs a parsed source, as the record of its first audio stream is read unchecked. Use a new
    // AudioRun for each direction: samples are appended and last is not reset. If the decoder does
    // not open, only this method returns; last stays Ok, which the caller's status check rejects.
    void Decode(Source* source, bool forward)
    {
        QList<std::shared_ptr<AudioFrame>> blocks;
        AudioStreamInfo* info = nullptr;
        AudioDecoder decoder;
        // Called directly from within DecodeNext. The blocks and info it writes are declared
        // before the decoder and so outlive it.
        QObject::connect(&decoder, &AudioDecoder::AudioFrameDecoded,
                         [&](std::shared_ptr<AudioFrame> block, AudioStreamInfo* stream) {
                             info = stream;
                             if (block)
                                 blocks << block;
                         });
        QVERIFY(decoder.Open(source, 0, 0));
        decoder.SetForward(forward);
        decoder.SetSyncVideoStream(source->GetVideoAvStreamIndex(), source->GetVideoStartTime());
        const AudioStreamInfo* record = source->GetAudioStreamInfo(0, 0);
        decoder.Seek(forward ? 0 : record->endTime.load());
        const DecodeStatus stop = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
        for (int step = 0; last != stop && step < 200000; ++step)
            last = decoder.DecodeNext();
        decoder.Close();
        // Backward decoding delivers the last block first, but the samples inside a block already
        // run forwards. Reversing the order of the blocks is therefore enough to restore the
        // stream.
        if (!forward)
            std::reverse(blocks.begin(), blocks.end());
        for (const auto& b : blocks)
            samples += b->data;
        // Block times are relative, so the stream's start and its offset to the video are added
        // back. For a stream starting at 0 with offset X, the earliest block must carry -X for the
        // sum to be 0.
        if (!blocks.isEmpty() && info)
            firstStart = blocks.first()->startTime + info->startTime.load() + info->offsetToVideoStart.load();
    }
};

// One hash for each picture ffmpeg decodes, in display order. The pixel format and the scaler
// flags shape the hashes, so they must stay in step with PictureMd5, whose results are compared
// with these.
QList<QByteArray> FfmpegFrameMd5s(const QString& path)
{
    const QByteArray out = testsupport::RunProgram(
        testsupport::FfmpegPath(),
        {"-nostdin", "-loglevel", "error", "-i", path, "-map", "0:v:0", "-autoscale", "0",
         "-sws_flags", "bilinear+full_chroma_int+accurate_rnd", "-f", "framemd5", "-pix_fmt",
         "yuv420p", "-"});
    QList<QByteArray> md5s;
    // Lines starting with # are the header, and the split leaves an empty piece after the last
    // newline. The hash is the last comma-separated field, after the size (320 x 240 x 1.5 =
    // 115200 bytes for a yuv420p picture).
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            md5s << line.split(',').last().trimmed();
    return md5s;
}

} // namespace

// Qt Test calls movies() once for each row of movies_data(). The rows share one temporary folder,
// so their output names must differ or a later row overwrites an earlier file.
class TestCommonMovies : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Runs the ffmpeg commands of a row (each "@name" an output in the
    // temporary folder) and returns the last command's output.
    QString Make(const QList<QStringList>& commands)
    {
        QString made;
        for (QStringList args : commands) {
            // Works on a copy of the row's arguments. Each replaced name overwrites made, so the
            // edit list row, which writes base.mp4 and then cut.mp4, returns the path of cut.mp4.
            for (QString& a : args)
                if (a.startsWith('@'))
                    made = a = dir.filePath(a.mid(1));
            int code = -1;
            const QByteArray err = testsupport::RunProgram(
                testsupport::FfmpegPath(), QStringList{"-nostdin", "-loglevel", "error", "-y"} + args, &code);
            // A failed command ends the row with an empty path, which movies() reports; the
            // commands after it would lack their input.
            if (code != 0)
                return {};
        }
        return made;
    }

private slots:
    void movies_data()
    {
        QTest::addColumn<QList<QStringList>>("commands");
        // A value of -1 leaves the count open: the player must still match however many pictures
        // ffmpeg decodes.
        QTest::addColumn<int>("frames");         // pictures ffmpeg decodes; 0: no video
        QTest::addColumn<int>("gopSeek");        // a frame inside the first GOP
        // True only for PCM. For the lossy codecs just the number of samples is compared, not
        // their values.
        QTest::addColumn<bool>("audioExact");    // backward samples equal forward's
        // In microseconds. A value of -2 means there is audio to check but no fixed start to
        // expect.
        QTest::addColumn<qint64>("audioStartUs"); // the audio record's start; -1: no audio

        // The source never ends by itself; -t in each row sets the length, so 3 s at 25 fps gives
        // 75 pictures.
        const QStringList src25{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
        QTest::newRow("1 opus in mkv")
            << QList<QStringList>{src25 + QStringList{"-f", "lavfi", "-i", "sine", "-t", "3", "-c:v",
                                                      "libx264", "-c:a", "libopus", "@opus.mkv"}}
            << 75 << 3 << false << qint64(0);
        // 2.3 s x 25 = 57.5 falls between two frames and past a key frame, as -g 50 allows at most
        // 2 s between them. A stream copy must begin at the earlier key frame and hide the
        // lead-in, so the count is left to ffmpeg.
        QTest::newRow("1 mp4 cut with an edit list")
            << QList<QStringList>{src25 + QStringList{"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "6",
                                                      "-c:v", "libx264", "-g", "50", "-c:a", "aac",
                                                      "@base.mp4"},
                                  {"-ss", "2.3", "-i", dir.filePath("base.mp4"), "-c", "copy", "@cut.mp4"}}
            << -1 << 3 << false << qint64(0);
        QTest::newRow("2 mpeg-4 avi with b-frames")
            << QList<QStringList>{src25 + QStringList{"-t", "4", "-c:v", "mpeg4", "-bf", "2", "-g", "25",
                                                      "@x.avi"}}
            << 100 << 3 << false << qint64(-1);
        // The MPEG-TS muxer does not start its time stamps at zero, hence -2 for the audio start.
        QTest::newRow("3 mpeg-ts with mp2")
            << QList<QStringList>{src25 + QStringList{"-f", "lavfi", "-i", "sine", "-t", "2", "-c:v", "libx264",
                                                      "-g", "25", "-c:a", "mp2", "@ts.ts"}}
            << 50 << 3 << false << qint64(-2);
        // The -itsoffset applies only to the input after it: the video moves to 25 ms, less than
        // one 40 ms frame, while the audio stays at 0.
        QTest::newRow("4 mkv audio before the first key frame")
            << QList<QStringList>{{"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-t", "4", "-c:v",
                                   "libx264", "-bf", "0", "-an", "@v.mkv"},
                                  {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "4",
                                   "-c:a", "libmp3lame", "@a.mp3"},
                                  {"-itsoffset", "0.025", "-i", dir.filePath("v.mkv"), "-i",
                                   dir.filePath("a.mp3"), "-map", "0:v", "-map", "1:a", "-c", "copy",
                                   "@late.mkv"}}
            << 100 << 3 << false << qint64(0);
        QTest::newRow("5 pcm at 44.1 khz")
            << QList<QStringList>{{"-f", "lavfi", "-i", "sine=frequency=523:sample_rate=44100", "-t", "3",
                                   "-c:a", "pcm_s16le", "@w.wav"}}
            << 0 << 0 << true << qint64(0);
        // A frame lasts 8333.3 microseconds, not a whole number, so rounding must not merge or
        // skip any of the 480 indices.
        QTest::newRow("6 120 fps")
            << QList<QStringList>{{"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=120", "-t", "4", "-c:v",
                                   "libx264", "-preset", "ultrafast", "@f.mp4"}}
            << 480 << 3 << false << qint64(-1);
    }

    void movies()
    {
        QFETCH(QList<QStringList>, commands);
        QFETCH(int, frames);
        QFETCH(int, gopSeek);
        QFETCH(bool, audioExact);
        QFETCH(qint64, audioStartUs);
        QVERIFY(dir.isValid());
        const QString path = Make(commands);
        QVERIFY2(!path.isEmpty(), "ffmpeg could not make the movie");

        if (frames != 0) {
            const QList<QByteArray> reference = FfmpegFrameMd5s(path);
            if (frames > 0)
                QCOMPARE(reference.size(), frames);
            const int last = int(reference.size()) - 1;
            VideoRig rig(path);
            QVERIFY(rig.decoder.Open(rig.source.get(), 0, 0));
            DecodeStatus status{};
            const QList<Picture> forward = rig.Run(true, DecodeStatus::EndReached, &status);
            QCOMPARE(status, DecodeStatus::EndReached);
            // Checked before the loop, which indexes the reference by the position in forward.
            QCOMPARE(forward.size(), reference.size());
            for (int i = 0; i < forward.size(); ++i) {
                QCOMPARE(forward[i].index, i);
                QCOMPARE(forward[i].md5, reference[i]);
            }
            const QList<Picture> backward = rig.Run(false, DecodeStatus::StartReached, &status);
            QCOMPARE(status, DecodeStatus::StartReached);
            QCOMPARE(backward.size(), reference.size());
            for (int i = 0; i < backward.size(); ++i) {
                // With 75 pictures last is 74: the first backward picture is frame 74 and the
                // final one frame 0.
                QCOMPARE(backward[i].index, last - i);
                QCOMPARE(backward[i].md5, reference[last - i]);
            }
            // Frame 3 is no key frame, so it can only be shown by decoding from frame 0 and
            // discarding the pictures before it.
            for (const int n : {gopSeek, last}) {
                const Picture p = rig.SeekTo(n);
                QCOMPARE(p.index, n);
                QCOMPARE(p.md5, reference[n]);
            }
        }

        if (audioStartUs != -1) {
            // Stereo float at 48 kHz is the layout AudioRun collects, which the byte comparison
            // for PCM relies on.
            const QByteArray expected = testsupport::RunProgram(
                testsupport::FfmpegPath(), {"-nostdin", "-loglevel", "error", "-i", path, "-map", "0:a:0",
                                            "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
            QVERIFY(!expected.isEmpty());
            Source source(path, QString(), QUuid());
            AvParser().Parse(&source, 0);
            QCOMPARE(source.GetAudioStreamCount(), 1);
            AudioRun forward;
            forward.Decode(&source, true);
            QCOMPARE(forward.last, DecodeStatus::EndReached);
            // Counted in sample frames, one sample for each channel: the 3 s WAV becomes 144000 of
            // them at 48 kHz, whatever its own rate.
            QCOMPARE(forward.samples.size() / AudioSampleFrameBytes(), expected.size() / AudioSampleFrameBytes());
            const AudioStreamInfo* info = source.GetAudioStreamInfo(0, 0);
            // The earliest block starts the stream (within a microsecond's
            // rounding of a 90 kHz stamp).
            QVERIFY2(qAbs(forward.firstStart - info->startTime.load()) <= 1,
                     qPrintable(QStringLiteral("%1 %2").arg(forward.firstStart).arg(info->startTime.load())));
            if (audioStartUs >= 0)
                QCOMPARE(info->startTime.load(), int64_t(audioStartUs));
            AudioRun backward;
            backward.Decode(&source, false);
            QCOMPARE(backward.last, DecodeStatus::StartReached);
            QCOMPARE(backward.samples.size() / AudioSampleFrameBytes(), forward.samples.size() / AudioSampleFrameBytes());
            // Equal bytes also prove that backward blocks neither overlap nor leave gaps that
            // cancel out in the count.
            if (audioExact) {
                QVERIFY(forward.samples == expected);
                QVERIFY(backward.samples == forward.samples);
            }
        }
    }

};

QTEST_GUILESS_MAIN(TestCommonMovies)
#include "tst_commonmovies.moc"
