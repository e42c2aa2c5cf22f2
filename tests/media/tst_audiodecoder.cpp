// lmv-test-needs: media
#include "media/AudioDecoder.h"
#include "media/AvParser.h"
#include "media/MediaTime.h"
#include "media/Source.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QtTest>

#include <limits>
#include <memory>

using testsupport::MediaPath;

namespace {

// A probed source of one generated file.
std::unique_ptr<Source> ParsedSource(const QString& name)
{
    auto source = std::make_unique<Source>(MediaPath(name), QString(), QUuid());
    AvParser().Parse(source.get(), 0);
    return source;
}

// Drives a decoder the way the decode loop does and keeps what it emits.
struct Run {
    QList<std::shared_ptr<AudioFrame>> blocks;
    int nullBlocks = 0;
    DecodeStatus last = DecodeStatus::Ok;
    int steps = 0;

    // Decodes from seekTime to the end (forward) or to the start (backward).
    void Decode(Source* source, int stream, bool forward, int64_t seekTime)
    {
        AudioDecoder decoder;
        QObject::connect(&decoder, &AudioDecoder::AudioFrameDecoded,
                         [this](std::shared_ptr<AudioFrame> block, AudioStreamInfo*) {
                             if (block)
                                 blocks << block;
                             else
                                 ++nullBlocks;
                         });
        QVERIFY(decoder.Open(source, 0, stream));
        decoder.SetForward(forward);
        decoder.SetSyncVideoStream(source->GetVideoAvStreamIndex(), source->GetVideoStartTime());
        decoder.Seek(seekTime);
        const DecodeStatus stop = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
        while (last != stop && steps < 100000) {
            last = decoder.DecodeNext();
            ++steps;
        }
        decoder.Close();
    }

    // The samples in time order (backward runs are put back in order).
    QByteArray Samples(bool reversed) const
    {
        QByteArray all;
        for (qsizetype i = 0; i < blocks.size(); ++i)
            all += blocks[reversed ? blocks.size() - 1 - i : i]->data;
        return all;
    }
};

} // namespace

class TestAudioDecoder : public QObject
{
    Q_OBJECT

private slots:
    // The samples of a file come out exactly as ffmpeg writes them in the
    // global format, forwards (a rate-converted file's converter tail
    // included) and backwards.
    void matchesFfmpeg_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("backwardTolerance"); // largest sample difference
        QTest::newRow("wav 48k stereo float") << "tone_48k_stereo.wav" << 0.0;
        QTest::newRow("wav 44.1k mono converted") << "tone_44k_mono.wav" << 0.0;
        // Opus made from 22.05 kHz: Matroska names 24 kHz, the codec gives
        // 48 kHz; the padding left out at the end and the pre-skip count at
        // the codec's rate. Its first block, at -3 ms, lies before the first
        // cue point (short clusters give the file cues).
        QTest::newRow("opus from 22.05k in mkv") << "opus_from_22k.mkv" << 0.05;
        // The first packet is stamped before 0 and gives no samples, but
        // the next one needs it.
        QTest::newRow("vorbis in mp4") << "vorbis_44k.mp4" << 0.0;
        // 5.1 AC-3 frames span many program-stream packets: libavformat's
        // search fails for some targets, and is tried again further back.
        QTest::newRow("ac3 5.1 in mpeg-ps") << "ac3_51.mpg" << 0.1;
        // Cut without re-encoding 0.3 s after a key frame: the edit list
        // keeps the packets from the key frame on and drops their samples,
        // which the codec still needs to decode the first kept ones.
        QTest::newRow("aac cut with an edit list") << "aac_cut_editlist.mp4" << 0.02;
    }

    void matchesFfmpeg()
    {
        QFETCH(QString, file);
        QFETCH(double, backwardTolerance);
        const QString path = MediaPath(file);
        const QByteArray expected = testsupport::RunProgram(
            testsupport::FfmpegPath(),
            {"-v", "error", "-i", path, "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
        QVERIFY(!expected.isEmpty());
        testsupport::LogCapture log;
        auto source = ParsedSource(file);

        Run forward;
        forward.Decode(source.get(), 0, true, 0);
        QCOMPARE(forward.nullBlocks, 1);
        QCOMPARE(forward.Samples(false).size(), expected.size());
        QVERIFY(forward.Samples(false) == expected);

        const AudioStreamInfo* info = source->GetAudioStreamInfo(0, 0);
        Run backward;
        backward.Decode(source.get(), 0, false, info->endTime);
        QCOMPARE(backward.last, DecodeStatus::StartReached);
        QCOMPARE(backward.nullBlocks, 1);
        const QByteArray b = backward.Samples(true);
        QCOMPARE(b.size(), expected.size());
        const auto* x = reinterpret_cast<const float*>(expected.constData());
        const auto* y = reinterpret_cast<const float*>(b.constData());
        double worst = 0.0;
        for (qsizetype i = 0; i < b.size() / qsizetype(sizeof(float)); ++i)
            worst = std::max(worst, double(std::abs(x[i] - y[i])));
        QVERIFY2(worst <= backwardTolerance, qPrintable(QString::number(worst)));
        QVERIFY2(log.errors.isEmpty() && log.warnings.isEmpty(),
                 qPrintable(log.errors.join('\n') + log.warnings.join('\n')));
    }

    // Backwards from the end, with the blocks put back in time order, gives
    // the forward samples exactly for PCM at any rate (also in Matroska,
    // whose millisecond stamps round block positions), for MP2 and for MP3,
    // whose chunks warm the codec up first; AAC's decoder keeps state a
    // seek does not reset (its noise generator), so its samples differ a
    // little, but never their count, for every container.
    void backwardEqualsForward_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("stream");
        QTest::addColumn<double>("tolerance"); // largest sample difference, 0: identical
        QTest::newRow("wav 48k float") << "tone_48k_stereo.wav" << 0 << 0.0;
        QTest::newRow("mkv 48k pcm") << "two_audio_untitled.mka" << 0 << 0.0;
        QTest::newRow("wav 44.1k converted") << "tone_44k_mono.wav" << 0 << 0.0;
        QTest::newRow("mkv 44.1k converted") << "two_audio_untitled.mka" << 1 << 0.0;
        QTest::newRow("aac") << "tone_aac.m4a" << 0 << 0.02;
        QTest::newRow("mp3 48k") << "noise_mp3_48k.mp3" << 0 << 0.0;
        QTest::newRow("aac 44.1k converted") << "tone_aac_44k.m4a" << 0 << 0.03;
        // MPEG-TS: the codec learns its rate only from the first packet it
        // decodes after each backward seek.
        QTest::newRow("mp2 in ts") << "mp2_tone.ts" << 0 << 0.0;
        QTest::newRow("aac in ts with video") << "av_h264_aac.ts" << 0 << 0.001;
        // The header of a 192-byte-packet stream lists MP2 as data until its
        // packets are probed.
        QTest::newRow("mp2 in m2ts with video") << "mpeg2_mp2.m2ts" << 0 << 0.0001;
        // MPEG program streams carry AC-3 and LPCM frames across their
        // packets: a seek lands in a frame's tail, and the frames after it
        // are stamped one frame late until the next packet's own stamp.
        // (AC-3's dither differs after a seek.)
        QTest::newRow("ac3 in mpeg-ps") << "ac3_tone.mpg" << 0 << 0.1;
        QTest::newRow("lpcm in mpeg-ps") << "lpcm_tone.mpg" << 0 << 0.0;
        // Millisecond stamps of blocks of several lengths.
        QTest::newRow("vorbis 44.1k in webm") << "vorbis_44k.webm" << 0 << 0.0;
        // The codec gives its last block only when drained (the seek to the
        // end goes by the video).
        QTest::newRow("wma") << "wmav2_tone.wmv" << 0 << 0.0;
    }

    void backwardEqualsForward()
    {
        QFETCH(QString, file);
        QFETCH(int, stream);
        QFETCH(double, tolerance);
        auto source = ParsedSource(file);
        Run forward;
        forward.Decode(source.get(), stream, true, 0);
        Run backward;
        backward.Decode(source.get(), stream, false,
                        source->GetAudioStreamInfo(0, stream)->endTime);
        QCOMPARE(backward.last, DecodeStatus::StartReached);
        const QByteArray f = forward.Samples(false);
        const QByteArray b = backward.Samples(true);
        QCOMPARE(b.size(), f.size());
        if (tolerance == 0.0) {
            QVERIFY(b == f);
            return;
        }
        const auto* x = reinterpret_cast<const float*>(f.constData());
        const auto* y = reinterpret_cast<const float*>(b.constData());
        double worst = 0.0;
        for (qsizetype i = 0; i < f.size() / qsizetype(sizeof(float)); ++i)
            worst = std::max(worst, double(std::abs(x[i] - y[i])));
        QVERIFY2(worst <= tolerance, qPrintable(QString::number(worst)));
    }

    // Backwards from any point, block times join without gaps or repeats and
    // reach the stream's first sample; each block holds sampleFrames frames.
    void backwardCoversEveryBlockOnce_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("from");
        QTest::newRow("wav 48k from middle") << "tone_48k_stereo.wav" << qint64(1234567);
        QTest::newRow("wav 44.1k mono") << "tone_44k_mono.wav" << qint64(1999000);
        QTest::newRow("aac with video") << "av_h264_aac.mp4" << qint64(2500000);
        QTest::newRow("aac audio only") << "tone_aac.m4a" << qint64(1500000);
        QTest::newRow("mp2 in ts") << "mp2_tone.ts" << qint64(2100000);
    }

    void backwardCoversEveryBlockOnce()
    {
        QFETCH(QString, file);
        QFETCH(qint64, from);
        testsupport::LogCapture log;
        auto source = ParsedSource(file);
        Run run;
        run.Decode(source.get(), 0, false, from);
        QCOMPARE(run.last, DecodeStatus::StartReached);
        QVERIFY(run.blocks.size() > 2);
        QVERIFY(run.blocks.first()->startTime <= from);
        QVERIFY(run.blocks.first()->endTime >= from);
        for (qsizetype i = 1; i < run.blocks.size(); ++i) {
            const auto& newer = run.blocks[i - 1];
            const auto& older = run.blocks[i];
            QVERIFY2(qAbs(older->endTime + 1 - newer->startTime) <= 1,
                     qPrintable(QString("block %1: %2..%3 then %4..%5")
                                    .arg(i)
                                    .arg(older->startTime)
                                    .arg(older->endTime)
                                    .arg(newer->startTime)
                                    .arg(newer->endTime)));
        }
        for (const auto& b : run.blocks)
            QCOMPARE(qint64(b->data.size()), qint64(b->sampleFrames) * AudioSampleFrameBytes());
        QVERIFY2(log.errors.isEmpty(), qPrintable(log.errors.join('\n')));

        // Coded audio keeps its block times whatever the seek: the blocks are
        // the forward ones. (PCM is cut wherever a seek lands.)
        if (file.endsWith(".wav"))
            return;
        Run forward;
        forward.Decode(source.get(), 0, true, 0);
        QSet<qint64> forwardStarts;
        for (const auto& b : forward.blocks)
            forwardStarts.insert(b->startTime);
        for (const auto& b : run.blocks)
            QVERIFY2(forwardStarts.contains(b->startTime), qPrintable(QString::number(b->startTime)));
    }

    // Rate conversion: 44.1 kHz mono becomes 48 kHz stereo; a 1,024-sample
    // block reserves 2,048 output frames and its times follow the input.
    void convertsToGlobalFormat()
    {
        auto source = ParsedSource("tone_44k_mono.wav");
        const AudioStreamInfo* info = source->GetAudioStreamInfo(0, 0);
        QCOMPARE(info->sampleRate, 44100);
        QCOMPARE(info->channels, 1);
        Run run;
        run.Decode(source.get(), 0, true, 0);
        qint64 frames = 0;
        for (qsizetype i = 0; i < run.blocks.size(); ++i) {
            const auto& b = run.blocks[i];
            frames += b->sampleFrames;
            // Times come from the packets' stamps, truncated to microseconds.
            if (i > 0)
                QVERIFY(qAbs(b->startTime - (run.blocks[i - 1]->endTime + 1)) <= 1);
        }
        // Two seconds at 48 kHz, less what the converter still holds.
        QVERIFY2(frames > 96000 - 64 && frames <= 96000, qPrintable(QString::number(frames)));
        // Left and right carry the same (mono) signal.
        const float* s = reinterpret_cast<const float*>(run.blocks[5]->data.constData());
        QCOMPARE(s[10], s[11]);
        QVERIFY(s[10] != 0.0f || s[12] != 0.0f);
        QCOMPARE(AudioResampler::OutputCapacity(1024, 44100), qint64(2048));
        QCOMPARE(AudioResampler::OutputCapacity(1024, 48000), qint64(1024));
        // A rate of a few hertz asks for more than any block may hold.
        QVERIFY(AudioResampler::OutputCapacity(1 << 20, 2) > (qint64(1) << 32));
    }

    // The probe's scan finds each stream's first and last sample time.
    void scannedStreamTimes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("stream");
        QTest::addColumn<qint64>("startTime");
        QTest::addColumn<qint64>("endTime");
        QTest::newRow("wav 3 s") << "tone_48k_stereo.wav" << 0 << qint64(0) << qint64(2999999);
        QTest::newRow("wav 2 s mono") << "tone_44k_mono.wav" << 0 << qint64(0) << qint64(1999999);
        QTest::newRow("aac audio only") << "tone_aac.m4a" << 0 << qint64(0) << qint64(2005332); // whole last block
        // Found by the second end pass, on the audio stream itself: the last
        // video key frame lies after the audio's end.
        QTest::newRow("audio ends before last key frame")
            << "av_audio_ends_early.mp4" << 0 << qint64(0) << qint64(1002665);
        // The muxer started the second track (and the video) 21 ms late: the
        // record keeps the container start, the end counts from the first
        // picture like every block time.
        QTest::newRow("second track 44.1k pcm")
            << "two_audio.mkv" << 1 << qint64(21000) << qint64(1999999);
    }

    void scannedStreamTimes()
    {
        QFETCH(QString, file);
        QFETCH(int, stream);
        QFETCH(qint64, startTime);
        QFETCH(qint64, endTime);
        auto source = ParsedSource(file);
        const AudioStreamInfo* info = source->GetAudioStreamInfo(0, stream);
        QVERIFY(info && info->isValid);
        QCOMPARE(info->startTime.load(), startTime);
        QVERIFY2(qAbs(info->endTime.load() - endTime) <= 1000,
                 qPrintable(QString::number(info->endTime.load())));
    }

    // Seeks land 100 ms early; before 100 ms they start at the beginning.
    // Block times count from the first picture (or the audio's own start
    // without video), whatever time the container starts at: MPEG-TS starts
    // at 1.4 s, and the sound must still begin with the first picture.
    void blockTimesStartWithThePicture_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("firstBlockStart");
        QTest::newRow("mp4 from 0") << "av_h264_aac.mp4" << qint64(0);
        QTest::newRow("TS with video") << "av_h264_aac.ts" << qint64(-21333);
        QTest::newRow("TS audio only") << "mp2_tone.ts" << qint64(0);
        // The first track starts 21 ms before the picture: its audio from
        // there is kept.
        QTest::newRow("mkv 21 ms late") << "two_audio.mkv" << qint64(-21000);
    }

    void blockTimesStartWithThePicture()
    {
        QFETCH(QString, file);
        QFETCH(qint64, firstBlockStart);
        auto source = ParsedSource(file);
        Run run;
        run.Decode(source.get(), 0, true, 0);
        QVERIFY(!run.blocks.isEmpty());
        QVERIFY2(qAbs(run.blocks.first()->startTime - firstBlockStart) <= 1000,
                 qPrintable(QString::number(run.blocks.first()->startTime)));
    }

    void seekLandsEarly()
    {
        auto source = ParsedSource("tone_48k_stereo.wav");
        for (const qint64 target : {qint64(50000), qint64(150000), qint64(2000000)}) {
            AudioDecoder decoder;
            std::shared_ptr<AudioFrame> first;
            connect(&decoder, &AudioDecoder::AudioFrameDecoded,
                    [&first](std::shared_ptr<AudioFrame> b, AudioStreamInfo*) {
                        if (!first)
                            first = b;
                    });
            QVERIFY(decoder.Open(source.get(), 0, 0));
            decoder.Seek(target);
            QCOMPARE(decoder.DecodeNext(), DecodeStatus::Ok);
            QVERIFY(first);
            QCOMPARE(first->startTime, qMax<qint64>(target - 100000, 0));
            decoder.Close();
        }
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("stream");
        QTest::addColumn<QString>("message");
        const QString media = testsupport::MediaDir();
        QTest::newRow("image sequence") << media + "/seq/img.####.png 1-24" << 0
                                        << "Failed to open audio stream. Media does not have any "
                                           "audio streams.";
        QTest::newRow("video only") << media + "/h264_gop24.mp4" << 0
                                    << "Failed to open audio stream. Media does not have any "
                                       "audio streams.";
        QTest::newRow("unknown stream") << media + "/two_audio.mkv" << 2
                                        << "Failed to open audio stream. Unknown stream specified.";
        QTest::newRow("garbage") << media + "/garbage.mp4" << 0 << "Failed to open input";
    }

    void openFailures()
    {
        QFETCH(QString, path);
        QFETCH(int, stream);
        QFETCH(QString, message);
        testsupport::LogCapture log;
        Source source(path, QString(), QUuid());
        AvParser().Parse(&source, 0);
        AudioDecoder decoder;
        QVERIFY(!decoder.Open(&source, 0, stream));
        QVERIFY2(log.HasErrorContaining(message), qPrintable(log.errors.join('\n')));
        QCOMPARE(decoder.DecodeNext(), DecodeStatus::EndReached);
        decoder.Close();
    }

    // Cut files: a movie whose index was at its end cannot be opened (a
    // logged error); a cut Matroska file decodes what it holds, both ways.
    void truncatedFiles()
    {
        QTemporaryDir tmp;
        const auto cut = [&tmp](const QString& name) {
            QFile in(MediaPath(name));
            in.open(QIODevice::ReadOnly);
            QFile out(tmp.filePath(name));
            out.open(QIODevice::WriteOnly);
            out.write(in.read(in.size() * 2 / 3));
            return out.fileName();
        };
        testsupport::LogCapture log;
        Source noIndex(cut("av_h264_aac.mp4"), QString(), QUuid());
        AvParser().Parse(&noIndex, 0);
        QCOMPARE(noIndex.GetAudioStreamCount(), 0);
        QVERIFY(log.HasErrorContaining("Failed to open input for parsing"));
        AudioDecoder decoder;
        QVERIFY(!decoder.Open(&noIndex, 0, 0));

        Source cutMkv(cut("two_audio.mkv"), QString(), QUuid());
        AvParser().Parse(&cutMkv, 0);
        QCOMPARE(cutMkv.GetAudioStreamCount(), 2);
        for (int stream = 0; stream < 2; ++stream) {
            Run forward;
            forward.Decode(&cutMkv, stream, true, 0);
            QCOMPARE(forward.last, DecodeStatus::EndReached);
            QVERIFY2(!forward.blocks.isEmpty(), qPrintable(log.errors.join("\n") + log.warnings.join("\n")));
            Run backward;
            backward.Decode(&cutMkv, stream, false, forward.blocks.last()->endTime);
            QCOMPARE(backward.last, DecodeStatus::StartReached);
        }
    }
};

QTEST_GUILESS_MAIN(TestAudioDecoder)
#include "tst_audiodecoder.moc"
