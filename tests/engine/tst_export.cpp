// lmv-test-needs: media ffmpeg
#include "ExportFixture.h"

#include "app/AppPaths.h"

#include "FullDisk.h"

#include <QDateTime>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using namespace exportfixture;

// Timeline exports and viewer captures through the real ffmpeg program,
// checked with ffprobe: formats, sizes, exact frame counts, numbering,
// segments joined at size changes, and failing ffmpeg runs. HOME and the
// output names carry quotes, percent signs and blanks.
class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir base;
    // Set once in initTestCase and used as the root of every output path. Many tests share this
    // folder, so each output carries its own name, and the checks for leftovers filter by that
    // name.
    QString outDir;
    // Owns the AvManager and the source timelines that Source() and MadeSource() look through. It
    // is created after HOME and PATH are set, and destroyed in cleanupTestCase before the last
    // count of child processes.
    std::unique_ptr<fixture::Engine> engine;
    // Borrowed from the engine, so it must not be used after engine.reset().
    AvManager* av = nullptr;

    // A parsed source timeline, opened once; its range (the source's cut
    // range) reset to the whole source.
    Timeline* Source(const QString& name)
    {
        // The slash before the name makes the whole file name match: asking for "gop24.mp4" would
        // not return the timeline of "h264_gop24.mp4". Timelines without a source are passed over.
        for (const auto& t : engine->timelines) {
            if (t->GetSource() && t->GetSource()->GetAbsolutePath().endsWith("/" + name)) {
                // The timeline is shared by many tests, and an earlier one may have left a short
                // range on it, as longOutputNames does with 0 to 11. Without the reset, a test
                // that sets no range would export those 12 frames only.
                t->SetPlaybackRange(0, -1);
                return t.get();
            }
        }
        return engine->OpenSource(name);
    }

    // A movie made by the ffmpeg program for this test run (args: inputs and
    // output options), opened as a source timeline; null when it cannot be.
    Timeline* MadeSource(const QString& name, const QStringList& args)
    {
        // The file is looked up by name alone, not by its arguments. Rows that give the same name,
        // such as the three with h264_full.mp4, must therefore give the same arguments, because
        // only the first call encodes.
        const QString dir = base.path() + "/made";
        const QString path = dir + "/" + name;
        if (!QFileInfo::exists(path)) {
            QDir().mkpath(dir);
            int code = -1;
            testsupport::RunProgram(FfmpegProgram(),
                                    QStringList{"-nostdin", "-v", "error", "-y"} + args
                                        + QStringList{path},
                                    &code);
            if (code != 0 || !QFileInfo::exists(path))
                return nullptr;
        }
        // The full path is compared here, so a test media file that happens to have the same name
        // is not taken for the made one.
        for (const auto& t : engine->timelines)
            if (t->GetSource() && t->GetSource()->GetAbsolutePath() == path) {
                t->SetPlaybackRange(0, -1);
                return t.get();
            }
        return engine->OpenPath(path);
    }

private slots:
    // The order matters: HOME is changed before the temporary path is asked for and before the
    // engine exists, and the folder of the real ffmpeg goes to the front of PATH before any export
    // runs. Later tests rely on all of it.
    void initTestCase()
    {
        QVERIFY(base.isValid());
        // The temporary folder lies under HOME: give both awkward names.
        const QString home = base.path() + "/home o'neil 100%";
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
        // Removed so that an inherited value cannot take part in the folder lookup. The check that
        // follows proves that the temporary path really carries the quote and the percent sign.
        qunsetenv("XDG_DOCUMENTS_DIR");
        QVERIFY2(GetTempDirPath().contains("o'neil 100%"), qPrintable(GetTempDirPath()));
        outDir = base.path() + "/out dir/it's 100% done";
        settings::ffmpegExePath.clear(); // the ffmpeg on PATH
        const QString program = FfmpegProgram();
        // With its folder first in PATH, a lookup by bare name finds this same program, whatever
        // other ffmpeg is installed.
        qputenv("PATH", QFile::encodeName(QFileInfo(program).absolutePath() + ":" + qEnvironmentVariable("PATH")));
        engine = std::make_unique<fixture::Engine>();
        av = engine->av.get();
    }

    // The engine goes first, since an ffmpeg process still owned by it would otherwise be counted.
    void cleanupTestCase()
    {
        engine.reset();
        QCOMPARE(RunningFfmpegChildren(), 0);
    }

    // Runs after every test function and every data row, also after one that failed. It undoes the
    // program path set by failingFfmpeg and preparationErrors, so the next row starts with the
    // ffmpeg on PATH again, and it catches a child process left by the row just run.
    void cleanup()
    {
        settings::ffmpegExePath.clear();
        QCOMPARE(RunningFfmpegChildren(), 0);
    }

    // One table of outputs, each checked with ffprobe.
    void formats_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("ext");
        // Both ends of the range are included: 10 to 33 is 24 frames.
        QTest::addColumn<int>("rangeStart");
        QTest::addColumn<int>("rangeEnd");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("numbering"); // image sequences: 0, 1 or 2 (matching)
        QTest::addColumn<QString>("videoCodec");
        QTest::addColumn<bool>("audio");

        QTest::newRow("mp4 with audio") << "av_h264_aac.mp4" << "mp4" << 10 << 33 << 320 << 240 << 0
                                        << "h264" << true;
        QTest::newRow("mov scaled") << "av_h264_aac.mp4" << "mov" << 0 << 11 << 160 << 120 << 0
                                    << "h264" << true;
        QTest::newRow("mp4 from png movie") << "png_rgb_317.mov" << "mp4" << 0 << 5 << 318 << 240
                                            << 0 << "h264" << false;
        QTest::newRow("png from 0") << "h264_gop24.mp4" << "png" << 5 << 9 << 320 << 240 << 0 << "png"
                                    << false;
        QTest::newRow("jpg from 1") << "h264_gop24.mp4" << "jpg" << 5 << 9 << 160 << 120 << 1
                                    << "mjpeg" << false;
        QTest::newRow("png matching") << "h264_gop24.mp4" << "png" << 5 << 9 << 320 << 240 << 2
                                      << "png" << false;
        // An empty codec means that no video stream may be in the output. The width and height of
        // this row are passed on but not checked.
        QTest::newRow("wav") << "av_h264_aac.mp4" << "wav" << 24 << 47 << 320 << 240 << 0 << ""
                             << true;
    }

    // Exports one range of one source and compares the file or the image sequence with the row.
    // The checks on the run itself come first, because the probes mean little if the export
    // failed; the sequence branch then returns before the checks for a single file.
    void formats()
    {
        QFETCH(QString, source);
        QFETCH(QString, ext);
        QFETCH(int, rangeStart);
        QFETCH(int, rangeEnd);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, numbering);
        QFETCH(QString, videoCodec);
        QFETCH(bool, audio);

        Timeline* t = Source(source);
        QVERIFY(t);
        t->SetPlaybackRange(rangeStart, rangeEnd);
        // Both ends count, so 5 to 9 gives 5 frames.
        const int frames = rangeEnd - rangeStart + 1;
        const bool sequence = ext == "png" || ext == "jpg";
        // The row's tag keeps the outputs apart. The percent sign in the result is followed by a
        // blank and a letter, so the later arg() calls on strings holding this name do not take it
        // for a place marker.
        const QString name = QStringLiteral("shot's 100% %1").arg(QTest::currentDataTag());
        ExportProperties p = MakeProperties(t, outDir + "/" + name + "." + ext, width, height);
        const int offset = numbering == 1 ? 1 : 0;
        if (sequence)
            MakeImageSequence(p, outDir + "/" + name, name, ext, numbering, offset);

        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY(!run.timedOut);
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        QCOMPARE(run.ended, 1);
        QVERIFY2(run.removeError.isEmpty(), qPrintable(run.removeError));
        QVERIFY(!QFileInfo::exists(p.tempDirPath));
        // The end has been signalled by now, so neither task may still count as running.
        QCOMPARE(p.audioTaskRunning.load(), false);
        QCOMPARE(p.videoTaskRunning.load(), false);

        if (sequence) {
            // For the range 5 to 9, numbering 0 starts at 0, numbering 1 at 0 + 1 = 1, and
            // numbering 2 at the range's own first frame, 5.
            const int first = (numbering == 2 ? rangeStart : 0) + offset;
            const QStringList files = QDir(p.outputDirPath).entryList(QDir::Files, QDir::Name);
            QCOMPARE(files.size(), frames);
            // Nothing else: the frames' temporary folder went.
            QCOMPARE(QDir(p.outputDirPath)
                         .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                     files);
            // Numbers are padded to four digits. The row "png matching" has to begin with "shot's
            // 100% png matching.0005.png" and, with five frames, to end with number 0009.
            QCOMPARE(files.first(), QStringLiteral("%1.%2.%3").arg(name).arg(first, 4, 10, QChar('0')).arg(ext));
            QCOMPARE(files.last(),
                     QStringLiteral("%1.%2.%3").arg(name).arg(first + frames - 1, 4, 10, QChar('0')).arg(ext));
            const QJsonObject v = ProbeStream(p.outputDirPath + "/" + files.first(), "video");
            QCOMPARE(v.value("codec_name").toString(), videoCodec);
            QCOMPARE(v.value("width").toInt(), width);
            QCOMPARE(v.value("height").toInt(), height);
            return;
        }
        // Nothing else is left beside the output.
        QCOMPARE(QDir(outDir).entryList({name + "*", "." + name + "*"}, QDir::Files | QDir::Hidden),
                 QStringList{name + "." + ext});
        const QString path = p.outputFilePath;
        const QJsonObject v = ProbeStream(path, "video");
        if (videoCodec.isEmpty()) {
            QVERIFY(v.isEmpty());
        } else {
            QCOMPARE(v.value("codec_name").toString(), videoCodec);
            QCOMPARE(v.value("width").toInt(), width);
            QCOMPARE(v.value("height").toInt(), height);
            // ffprobe writes this count as a string in its JSON, unlike the width and height, so
            // it goes through toString() first; toInt() on the value itself would give 0.
            QCOMPARE(v.value("nb_read_frames").toString().toInt(), frames);
        }
        const QJsonObject a = ProbeStream(path, "audio");
        QCOMPARE(!a.isEmpty(), audio);
        if (audio) {
            QCOMPARE(a.value("codec_name").toString(), ext == "wav" ? QString("pcm_s16le") : QString("aac"));
            // The sources of the rows with audio are taken as 24 fps: 24 frames must have at least
            // 0.99 s of sound, and the 12 frames of the mov row at least 0.49 s. There is no upper
            // limit here; audioCoversRange checks one.
            const double seconds = frames / 24.0;
            QVERIFY2(a.value("duration").toString().toDouble() >= seconds - 0.01,
                     qPrintable(a.value("duration").toString()));
        }
        // "-i -" is ffmpeg reading its input from standard input, which shows that the pictures
        // were piped to it. The WAV row has no video command, so it is let through by its empty
        // codec.
        QVERIFY(run.LogContains("-i -", int(ExportLoggingMsgType::Video)) || videoCodec.isEmpty());
    }

    // A cut between two picture sizes: two encoder runs, joined into one
    // movie, or one image sequence whose numbering continues.
    void cutBetweenSizes_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::newRow("movie") << "mp4";
        QTest::newRow("sequence") << "png";
    }

    // Exports an edit of two sources across their cut, then checks the number of encoder runs in
    // the log and the result as one whole.
    void cutBetweenSizes()
    {
        QFETCH(QString, ext);
        Timeline* a = Source("av_h264_aac.mp4");
        Timeline* b = Source("ffv1_321x241_420.mkv");
        QVERIFY(a && b);
        auto edit = MakeEdit({a, b});
        const int aFrames = a->GetFrameCount();
        const int bFrames = b->GetFrameCount();
        // Starts six frames before the cut and runs to the last frame of the second clip. With
        // clips of 48 and 24 frames the range would be 42 to 71, which is 6 + 24 = 30 frames.
        edit->SetPlaybackRange(aFrames - 6, aFrames + bFrames - 1);
        const int frames = 6 + bFrames;
        const QString name = "cut " + ext;
        ExportProperties p = MakeProperties(edit.get(), outDir + "/" + name + "." + ext, 320, 240);
        if (ext == "png")
            MakeImageSequence(p, outDir + "/" + name, name, ext, 0, 0);
        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        QCOMPARE(run.ended, 1);
        // One encoder command per run of equal pictures.
        int encoders = 0;
        // Only commands that take raw pictures are counted. The command that joins the segments
        // also belongs to the video step but has no raw input, so it must not add to the number.
        for (const LogLine& l : run.log)
            encoders += (l.type == ExportLoggingMsgType::Video && l.text.contains("-f rawvideo")) ? 1 : 0;
        QCOMPARE(encoders, 2);
        if (ext == "png") {
            const QStringList files = QDir(p.outputDirPath).entryList(QDir::Files, QDir::Name);
            QCOMPARE(files.size(), frames);
            // Numbers 0000 to 0005 belong to the first clip, so 0006 is the first picture of the
            // second encoder run. If that run started again at 0, it would write over the first
            // clip's images and the file count above would be too low.
            QVERIFY(files.contains(QStringLiteral("%1.%2.png").arg(name).arg(6, 4, 10, QChar('0'))));
            // The last image comes from the second run, so this shows that the other picture size
            // was scaled to the requested width as well.
            QCOMPARE(ProbeStream(p.outputDirPath + "/" + files.last(), "video").value("width").toInt(), 320);
            return;
        }
        QCOMPARE(p.segmentFiles.size(), 2);
        QVERIFY(!p.concatListFilePath.isEmpty());
        const QJsonObject v = ProbeStream(p.outputFilePath, "video");
        QCOMPARE(v.value("nb_read_frames").toString().toInt(), frames);
        QCOMPARE(v.value("width").toInt(), 320);
        QVERIFY(!ProbeStream(p.outputFilePath, "audio").isEmpty());
        QVERIFY(!QFileInfo::exists(p.tempDirPath));
    }

    // A full-range source exported looks like its source: the encoder is
    // told the range its pixels are in, for a movie and for images, from
    // YUV pictures (OpenGL renderer) and RGB ones (software renderer).
    // Compared with ffmpeg's own RGB conversion of both files, as 8x8 block
    // means.
    void fullRangeSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("yuv");
        // 0.25 s at 24 fps gives six pictures, enough for a comparison of colours.
        const QStringList input{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24", "-t", "0.25"};
        const QStringList mjpeg = input + QStringList{"-vf", "scale=out_range=full,format=yuvj420p",
                                                      "-c:v", "mjpeg", "-q:v", "2", "-an"};
        // Two things are needed for a true full-range file: the scale filter changes the pixel
        // values, and -color_range marks the stream. With only one of them the file would claim a
        // range that its pixels do not have.
        const QStringList h264 = input + QStringList{"-vf", "scale=out_range=full,format=yuv420p",
                                                     "-c:v", "libx264", "-preset", "ultrafast",
                                                     "-color_range", "pc", "-an"};
        const QStringList vp9 = input + QStringList{"-vf", "scale=out_range=full,format=yuv420p",
                                                    "-c:v", "libvpx-vp9", "-deadline", "realtime",
                                                    "-cpu-used", "8", "-color_range", "pc", "-an"};
        QTest::newRow("mjpeg to mp4") << "mjpeg_full.mov" << mjpeg << "mp4" << true;
        QTest::newRow("h264 pc to mp4") << "h264_full.mp4" << h264 << "mp4" << true;
        QTest::newRow("vp9 pc to mp4") << "vp9_full.webm" << vp9 << "mp4" << true;
        QTest::newRow("h264 pc to png") << "h264_full.mp4" << h264 << "png" << true;
        QTest::newRow("mjpeg to png") << "mjpeg_full.mov" << mjpeg << "png" << true;
        // Uses the same source file as the H.264 rows above, but the export gets RGB pictures, so
        // the range has to come out right without YUV input.
        QTest::newRow("h264 pc to mp4 from rgb") << "h264_full.mp4" << h264 << "mp4" << false;
    }

    void fullRangeSource()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, args);
        QFETCH(QString, ext);
        QFETCH(bool, yuv);
        const bool hardware = settings::hardwareRenderingEnabled.load();
        settings::hardwareRenderingEnabled = yuv; // the export's pictures: yuv420p or rgb24
        // The setting is global and a failing QVERIFY returns from the function at once. The guard
        // puts the old value back on every way out, so later tests do not render with this row's
        // choice.
        auto restore = qScopeGuard([hardware] { settings::hardwareRenderingEnabled = hardware; });
        Timeline* t = MadeSource(source, args);
        QVERIFY(t);
        const QString name = QStringLiteral("full range %1").arg(QTest::currentDataTag());
        ExportProperties p = MakeProperties(t, outDir + "/" + name + "." + ext, 320, 240);
        p.excludeAudio = true;
        if (ext == "png")
            MakeImageSequence(p, outDir + "/" + name, name, ext, 0, 0);
        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        QString exported = p.outputFilePath;
        if (ext == "png") {
            const QStringList files = QDir(p.outputDirPath).entryList(QDir::Files, QDir::Name);
            QCOMPARE(files.size(), t->GetFrameCount());
            exported = p.outputDirPath + "/" + files.first();
        }
        // Both files are decoded to RGB by the same program, so a difference comes from the export
        // and not from two ways of converting colours.
        const QByteArray want = DecodeRgb(t->GetSource()->GetAbsolutePath());
        const QByteArray got = DecodeRgb(exported);
        const double error = BlockMeanError(want, got, 320, 240);
        // Block means even out coding noise but keep a shift in brightness. In 8 bits, limited
        // range puts black at 16 and white at 235, so a mixed-up range moves dark and bright areas
        // by up to about 16 to 20 levels, far over the limit of 2. A negative result is refused as
        // well.
        QVERIFY2(error >= 0.0 && error < 2.0, qPrintable(QString::number(error)));
    }

    // The audio covers the whole range, also when the last clip's sound
    // ends before its pictures do (a clip of another frame rate lasts
    // longer on the timeline than its sound) or it has none: silence fills
    // the rest.
    void audioCoversRange_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("ext");
        QTest::newRow("24 then 25 fps") << "av_25fps.mp4" << "mp4";
        QTest::newRow("24 then 29.97 fps without audio") << "h264_2997.mp4" << "mp4";
        QTest::newRow("24 then 24 fps without audio") << "h264_gop24.mp4" << "mp4";
        QTest::newRow("24 then 25 fps to wav") << "av_25fps.mp4" << "wav";
    }

    void audioCoversRange()
    {
        QFETCH(QString, second);
        QFETCH(QString, ext);
        Timeline* a = Source("av_h264_aac.mp4");
        // Both generated inputs are endless, so "-t 2" ends the file. Its 50 pictures last 50 / 24
        // = 2.083 s when they play one for one at 24 fps, but the sound only 2 s; the export has
        // to fill the remaining 0.083 s.
        Timeline* b = second == "av_25fps.mp4"
                          ? MadeSource(second, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                                "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000",
                                                "-t", "2", "-c:v", "libx264", "-preset", "ultrafast",
                                                "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"})
                          : Source(second);
        QVERIFY(a && b);
        auto edit = MakeEdit({a, b});
        const int frames = edit->GetFrameCount();
        // A movie's audio lasts as long as its pictures; a sound file as
        // long as the timeline plays.
        const double seconds = ext == "wav" ? double(edit->GetDuration()) / 1e6 : frames / 24.0;
        const QString name = QStringLiteral("cover %1").arg(QTest::currentDataTag());
        ExportProperties p = MakeProperties(edit.get(), outDir + "/" + name + "." + ext, 320, 240);
        // Exports the whole edit whatever its playback range is, which is what the frame count and
        // the duration above were taken from.
        p.ignoreRange = true;
        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY(!run.timedOut);
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        QCOMPARE(run.ended, 1);
        if (ext != "wav")
            QCOMPARE(ProbeStream(p.outputFilePath, "video").value("nb_read_frames").toString().toInt(),
                     frames);
        const double audio = ProbeStream(p.outputFilePath, "audio").value("duration").toString().toDouble();
        // The lower limit catches sound that stops with the last clip's own audio. The upper one
        // catches sound that runs on past the pictures, but leaves room for the encoder's last
        // block: an AAC frame of 1024 samples lasts about 21 ms at 48 kHz.
        QVERIFY2(audio >= seconds - 0.01 && audio <= seconds + 0.05,
                 qPrintable(QStringLiteral("%1 s of audio for %2 s").arg(audio).arg(seconds)));
    }

    // An odd source at its own size: the movie is rounded down to even with
    // a warning, and a gap's blank pictures have the odd input's exact size.
    void oddSizeWithGap()
    {
        Timeline* odd = Source("ffv1_321x241_420.mkv");
        Timeline* tone = Source("tone_44k_mono.wav");
        QVERIFY(odd && tone);
        // The sound file between the two movies has no pictures, so its stretch of the timeline is
        // the gap.
        auto edit = MakeEdit({odd, tone, odd});
        const int n = odd->GetFrameCount();
        // With a clip of 24 frames this would be 21 to 26: frames 21 to 23 are pictures, and 24 to
        // 26 lie over the sound file.
        edit->SetPlaybackRange(n - 3, n + 2); // three pictures, three blanks
        ExportProperties p = MakeProperties(edit.get(), outDir + "/odd.mp4", 321, 241);
        p.excludeAudio = true;
        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        QVERIFY(run.LogContains("[WARNING] Output size 321x241"));
        const QJsonObject v = ProbeStream(p.outputFilePath, "video");
        QCOMPARE(v.value("width").toInt(), 320);
        QCOMPARE(v.value("height").toInt(), 240);
        // Raw video has no marks between pictures; ffmpeg cuts the stream by size alone. Blanks
        // made for 320x240 instead of 321x241 would be too short, and fewer than six whole
        // pictures would be read.
        QCOMPARE(v.value("nb_read_frames").toString().toInt(), 6);
        QVERIFY(ProbeStream(p.outputFilePath, "audio").isEmpty());
    }

    // The encoder's raw input needs a size and a pixel format, which are taken from the first
    // picture. A range that begins over a sound file has none to offer, unlike oddSizeWithGap,
    // where the blanks follow real pictures.
    void rangeOpeningOnGapFails()
    {
        Timeline* tone = Source("tone_44k_mono.wav");
        Timeline* movie = Source("h264_gop24.mp4");
        auto edit = MakeEdit({tone, movie});
        edit->SetPlaybackRange(0, 30);
        ExportProperties p = MakeProperties(edit.get(), outDir + "/gap.mp4", 320, 240);
        const ExportRun run = RunExport(av, p);
        // Preparation does not notice the gap; the failure only shows once the export runs.
        QVERIFY(run.prepareError.isEmpty());
        QVERIFY(run.failed);
        QCOMPARE(run.ended, 1);
        QVERIFY(run.LogContains("Unknown input properties. First image in sequence is missing."));
        QVERIFY(!QFileInfo::exists(p.outputFilePath));
        QVERIFY(!QFileInfo::exists(p.tempDirPath));
    }

    void rotatedSource()
    {
        Timeline* t = Source("rot90.mp4");
        QVERIFY(t);
        QVERIFY(t->GetVideoRotation() != 0);
        ExportProperties p = MakeProperties(t, outDir + "/rot.mp4", 320, 240);
        const ExportRun run = RunExport(av, p);
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        // Not every ffmpeg knows the option, so the test asks the program in use and expects
        // either the option in the command or the warning.
        if (ExportManager::SupportsDisplayRotation(FfmpegProgram()))
            QVERIFY(run.LogContains("-display_rotation:v:0"));
        else
            QVERIFY(run.LogContains("[WARNING] This ffmpeg does not take -display_rotation"));
        // Read as "if the option was used, then the flag is set": the command and the properties
        // must agree.
        QVERIFY(!run.LogContains("-display_rotation:v:0") || p.ffmpegDisplayRotation);
        QCOMPARE(ProbeStream(p.outputFilePath, "video").value("nb_read_frames").toString().toInt(),
                 t->GetFrameCount());
    }

    // Calls PrepareExport directly and starts no export. A preparation that succeeds leaves a
    // temporary folder behind, so the test has to remove it itself, while a refused one must not
    // have touched anything.
    void preparationErrors()
    {
        Timeline* t = Source("av_h264_aac.mp4");
        // The file type is compared with its case, so "MP4" is refused although "mp4" is
        // supported.
        ExportProperties upper = MakeProperties(t, outDir + "/x.MP4", 320, 240);
        QCOMPARE(ExportManager::PrepareExport(&upper), QStringLiteral("Unsupported file type: MP4"));
        ExportProperties self = MakeProperties(t, t->GetSource()->GetAbsolutePath(), 320, 240);
        QVERIFY(ExportManager::PrepareExport(&self).startsWith("Output file exists in the timeline"));
        // A WAV output carries the audio even when audio was excluded.
        ExportProperties wav = MakeProperties(t, outDir + "/w.wav", 320, 240);
        wav.excludeAudio = true;
        QCOMPARE(ExportManager::PrepareExport(&wav), QString());
        QVERIFY(!wav.audioFilePath.isEmpty() && wav.videoFilePath.isEmpty());
        QCOMPARE(ExportManager::RemoveTemporaryFiles(wav), QString());
        // Another export's temporary folder is refused and left alone.
        const QString tempRoot = GetTempDirPath();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The temporary folder is named after the current time in milliseconds. The exact number
        // cannot be known beforehand, so the folders for a whole second from now are taken; the
        // preparation below has to happen within that second to meet one of them.
        for (qint64 id = now; id < now + 1000; ++id) {
            QVERIFY(MakeDirPath(tempRoot + "/" + QString::number(id)));
            // A marker file in each folder, so that the test can tell later that the folder's
            // contents were left alone and not just the folder itself.
            QFile keep(tempRoot + "/" + QString::number(id) + "/" + QString::number(id) + "_final.m4a");
            QVERIFY(keep.open(QIODevice::WriteOnly));
        }
        ExportProperties clash = MakeProperties(t, outDir + "/clash.mp4", 320, 240);
        const QString clashError = ExportManager::PrepareExport(&clash);
        QVERIFY2(clashError.startsWith("Temporary export directory already exists: "), qPrintable(clashError));
        // Cleaning up after the refused export must report no error and still not delete the
        // folder, which belongs to someone else. The marker file is looked for right after this.
        QCOMPARE(ExportManager::RemoveTemporaryFiles(clash).isEmpty(), true);
        // Everything after the first ": " of the message is the path of the folder that was in the
        // way.
        const QString other = clashError.section(": ", 1);
        QVERIFY(QFileInfo::exists(other + "/" + QFileInfo(other).fileName() + "_final.m4a"));
        // The occupied names are given back, so that they cannot get in the way of later exports.
        for (qint64 id = now; id < now + 1000; ++id)
            QDir(tempRoot + "/" + QString::number(id)).removeRecursively();
        // An image sequence's base name must not lead out of its folder.
        ExportProperties escaping = MakeProperties(t, outDir + "/x.png", 320, 240);
        MakeImageSequence(escaping, outDir + "/inside", "../escaped", "png", 0, 0);
        QCOMPARE(ExportManager::PrepareExport(&escaping),
                 QStringLiteral("Invalid base file name (a file name without folders is expected): ../escaped"));
        // The name is refused before any folder is made: neither the temporary one nor the output
        // folder exists.
        QVERIFY(escaping.tempDirPath.isEmpty());
        QVERIFY(!QFileInfo::exists(outDir + "/inside"));
        // The setting is not put back here; cleanup() clears it after the test.
        settings::ffmpegExePath = base.path() + "/no such ffmpeg";
        ExportProperties missing = MakeProperties(t, outDir + "/m.mp4", 320, 240);
        QVERIFY(ExportManager::PrepareExport(&missing).startsWith("ffmpeg program not found"));
    }

    // Output names up to the longest a file name can be export, with the
    // merge step that writes under a temporary name beside the output.
    void longOutputNames_data()
    {
        QTest::addColumn<QString>("name");
        // 251 characters of one byte and the four of ".mp4" make exactly 255, the usual limit for
        // a file name on Linux.
        QTest::newRow("255 bytes") << QString(251, QLatin1Char('n')) + ".mp4";
        // The limit counts bytes, not characters: 83 x 3 + 4 = 253. One more character would make
        // 256 and no longer fit, so this is the longest name of its kind.
        QTest::newRow("3-byte characters, 253 bytes") << QString(83, QChar(0x6F22)) + ".mp4";
    }

    void longOutputNames()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::encodeName(name).size() <= 255);
        Timeline* t = Source("av_h264_aac.mp4");
        t->SetPlaybackRange(0, 11);
        const QString dir = outDir + "/long names";
        ExportProperties p = MakeProperties(t, dir + "/" + name, 320, 240);
        const ExportRun run = RunExport(av, p);
        QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        // Hidden entries are listed too, since a temporary file beside the output may start with a
        // dot. The folder is used by this test alone, so the output must be its single entry.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name});
        QVERIFY(!ProbeStream(p.outputFilePath, "audio").isEmpty());
        QCOMPARE(ProbeStream(p.outputFilePath, "video").value("nb_read_frames").toString().toInt(), 12);
        // Both rows write into the same folder, and the second one's listing must not find the
        // first one's movie.
        QVERIFY(QFile::remove(p.outputFilePath));
    }

    // Image sequences onto a full disk, from a timeline and from a viewer
    // capture: the export fails and the frames of an earlier run with the
    // same names stay as they were, with nothing left beside them.
    void imageSequenceOnFullDisk_data()
    {
        QTest::addColumn<bool>("capture");
        QTest::newRow("timeline") << false;
        QTest::newRow("viewer capture") << true;
    }

    // Puts three old frames in place, fails an export onto them, and compares the folder and the
    // bytes of each frame afterwards. A capture is driven through ExportManager by hand, a
    // timeline export through RunExport.
    void imageSequenceOnFullDisk()
    {
        QFETCH(bool, capture);
        Timeline* t = Source("h264_gop24.mp4");
        t->SetPlaybackRange(0, 2);
        const QString dir = outDir + "/full disk " + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(dir));
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            // These are the names that the export itself will use: numbering 0 with three frames
            // gives snap.0000.png to snap.0002.png.
            names << QStringLiteral("snap.%1.png").arg(i, 4, 10, QChar('0'));
            QFile old(dir + "/" + names.last());
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old frame " + QByteArray::number(i));
        }
        ExportProperties p = MakeProperties(t, dir + "/snap.png", 320, 240);
        MakeImageSequence(p, dir, "snap", "png", 0, 0);
        p.viewerCapture = capture;
        bool failed = false;
        QString log;
        {
            // Made after the old frames were written, so that those are complete, and confined to
            // this block, so that the checks below run after it has ended.
            const testsupport::FullDisk full(1024);
            QVERIFY(full.IsActive());
            if (capture) {
                QCOMPARE(ExportManager::PrepareExport(&p), QString());
                ExportManager exporter;
                // Connected before the export begins, so that its first messages are collected
                // too.
                connect(&exporter, &ExportManager::ExportLogMsgReceived, this,
                        [&log](const QString& text, ExportLoggingMsgType, bool) { log += text + "\n"; });
                exporter.BeginViewerExport(&p);
                // Noise hardly compresses: each picture is 320 x 240 x 3 = 230400 bytes before PNG
                // coding. A plain picture could become so small that it is written in spite of the
                // limit.
                QImage noise(320, 240, QImage::Format_RGB888);
                for (int y = 0; y < noise.height(); ++y)
                    for (int x = 0; x < noise.width(); ++x)
                        noise.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
                for (int i = 0; i < 3; ++i)
                    exporter.WriteSnapshotFrame(noise, i);
                exporter.EndViewerExport();
                failed = p.failed;
                QCOMPARE(ExportManager::RemoveTemporaryFiles(p), QString());
            } else {
                const ExportRun run = RunExport(av, p);
                QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
                QCOMPARE(run.removeError, QString());
                failed = run.failed;
                log = run.LogText();
            }
        }
        QVERIFY2(failed, qPrintable(log));
        QVERIFY2(log.contains("ffmpeg exited with code"), qPrintable(log));
        // Neither a new or half-written image nor a hidden temporary entry may remain; the listing
        // has to equal the three old names.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 names);
        for (int i = 0; i < 3; ++i) {
            QFile old(dir + "/" + names[i]);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), "old frame " + QByteArray::number(i));
        }
    }

    // ffmpeg failing at one step: the export is reported failed, ffmpeg's
    // own output is in the log, nothing appears under the final name (an
    // existing file stays), the temporary files go, and the end is
    // signalled once.
    void failingFfmpeg_data()
    {
        // Shell code for the ffmpeg wrapper, which works on the command's arguments in the array
        // "args". It changes or stops one kind of command, so that a single step of the export
        // fails.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("withAudio");
        QTest::addColumn<QString>("exitText"); // how a failed command is told, when it is
        // Looks for "-preset:v" and replaces the argument after it, so the real ffmpeg refuses its
        // options and prints its own error.
        QTest::newRow("bad codec option")
            << "for i in \"${!args[@]}\"; do [ \"${args[$i]}\" = -preset:v ] && args[$((i+1))]=nosuchpreset; done"
            << "Failed to write the video file" << false << "ffmpeg exited with code";
        // Takes 300000 bytes and leaves. A 320x240 picture has 115200 bytes as yuv420p or 230400
        // as rgb24, so the pipe breaks in the third or the second of the 48 pictures, while the
        // export is still writing.
        QTest::newRow("exit mid-stream")
            << "if [[ \" $* \" == *\" rawvideo \"* ]]; then head -c 300000 >/dev/null; echo 'wrapper: cut' >&2; exit 3; fi"
            << "ffmpeg ended before all data was written" << false << "";
        // The merge is the command with "copy" but without "concat"; joining segments has both
        // words and is let through, so the failure comes at the merge itself.
        QTest::newRow("failed merge")
            << "if [[ \" $* \" == *\" copy \"* && \" $* \" != *\" concat \"* ]]; then echo 'wrapper: no merge' >&2; exit 1; fi"
            << "Failed to merge audio and video streams" << true
            << "ffmpeg exited with code 1. Its last lines:\nwrapper: no merge";
        // The command reports success but leaves an empty file. The export must look at the result
        // and not only at the exit code.
        QTest::newRow("empty merge")
            << "if [[ \" $* \" == *\" copy \"* && \" $* \" != *\" concat \"* ]]; then : > \"${args[-1]}\"; exit 0; fi"
            << "Failed to create final output (audio/video merge)" << true << "";
        QTest::newRow("missing program") << "" << "Failed to open" << true << "";
    }

    // Each row starts with a file already at the output path and ends by checking that it is
    // unchanged, that the temporary folder is gone and that no other file with this name is beside
    // it.
    void failingFfmpeg()
    {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QFETCH(bool, withAudio);
        QFETCH(QString, exitText);
        QTemporaryDir bin;
        const QString tag = QTest::currentDataTag();
        settings::ffmpegExePath = WriteWrapper(bin.path(), "ffmpeg wrapper", body);
        Timeline* t = Source("av_h264_aac.mp4");
        t->SetPlaybackRange(0, 47);
        const QString output = outDir + "/failing " + tag + ".mp4";
        {
            QFile existing(output);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("keep me");
        }
        ExportProperties p = MakeProperties(t, output, 320, 240);
        p.excludeAudio = !withAudio;
        ExportRun run;
        if (tag == "missing program") {
            // The program goes away after the export was prepared.
            settings::ffmpegExePath.clear();
            // Prepared with the real ffmpeg, because preparation refuses a program that does not
            // exist. Only then is the path changed, so that the failure comes when the program is
            // started.
            QCOMPARE(ExportManager::PrepareExport(&p), QString());
            p.ffmpegPath = bin.path() + "/gone";
            run = RunExport(av, p, [] {}, 60000);
            QCOMPARE(run.ended, 1);
            QVERIFY(run.failed);
            QVERIFY2(run.LogContains(expected), qPrintable(run.LogText()));
            QVERIFY(run.LogContains("Could not start ffmpeg"));
            QCOMPARE(run.removeError, QString());
        } else {
            run = RunExport(av, p, [] {}, 60000);
            QVERIFY2(run.prepareError.isEmpty(), qPrintable(run.prepareError));
            QVERIFY(!run.timedOut);
            QCOMPARE(run.ended, 1);
            QVERIFY(run.failed);
            QVERIFY2(run.LogContains(expected), qPrintable(run.LogText()));
            // ffmpeg's own lines reach the log.
            QVERIFY2(run.LogContains("wrapper") || run.LogContains("nosuchpreset")
                         || run.LogContains("Error"),
                     qPrintable(run.LogText()));
            QCOMPARE(run.removeError, QString());
            // A command that ran and failed is told as such, never as one
            // that did not start.
            if (!exitText.isEmpty())
                QVERIFY2(run.LogContains(exitText, int(ExportLoggingMsgType::General)),
                         qPrintable(run.LogText()));
            QVERIFY(!run.LogContains("Failed to start"));
        }
        QVERIFY(!QFileInfo::exists(p.tempDirPath));
        QFile existing(output);
        QVERIFY(existing.open(QIODevice::ReadOnly));
        QCOMPARE(existing.readAll(), QByteArray("keep me"));
        const QString prefix = QFileInfo(output).completeBaseName();
        // The wildcard in front also finds hidden or prefixed temporary names. The one match
        // allowed is the file that was there before.
        QCOMPARE(QDir(outDir).entryList({"*" + prefix + "*"}, QDir::Files | QDir::Hidden).size(), 1);
    }

    // Segments gone missing are skipped with a warning; with none left the
    // export fails.
    void missingSegments()
    {
        Timeline* t = Source("av_h264_aac.mp4");
        ExportProperties p = MakeProperties(t, outDir + "/segments.mp4", 320, 240);
        QCOMPARE(ExportManager::PrepareExport(&p), QString());
        const QString kept = p.tempDirPath + "/kept.m4v";
        // A real movie stands between two segments that do not exist, so the join has to go on
        // after the first gap as well as cope with the second.
        QVERIFY(QFile::copy(testsupport::MediaPath("h264_gop24.mp4"), kept));
        p.segmentFiles = {p.tempDirPath + "/gone_0.m4v", kept, p.tempDirPath + "/gone_2.m4v"};
        QStringList log;
        {
            ExportManager manager;
            connect(&manager, &ExportManager::ExportLogMsgReceived, this,
                    [&log](const QString& text, ExportLoggingMsgType, bool) { log << text; });
            // No picture is written. The call only gives the properties to the manager, so that
            // FinalizeVideoSegments can be tried on a list made by hand.
            manager.BeginViewerExport(&p);
            manager.FinalizeVideoSegments();
            QCOMPARE(log.count("[WARNING] Intermediate file not found... skipping"), 2);
            QVERIFY(!p.failed);
            // The list itself is cut down to the segments that were found.
            QCOMPARE(p.segmentFiles, QStringList{kept});
            QVERIFY(QFileInfo(p.videoFilePath).size() > 0);
            // Without this, the movie from the first call would still be there, and the second
            // call could appear to have made one.
            QVERIFY(QFile::remove(p.videoFilePath));
            p.segmentFiles = {p.tempDirPath + "/gone_3.m4v"};
            manager.FinalizeVideoSegments();
        }
        QVERIFY(p.failed);
        QVERIFY(log.contains("No intermediate video files found"));
        QVERIFY(log.contains("Failed to create final video file"));
        QCOMPARE(ExportManager::RemoveTemporaryFiles(p), QString());
    }

    // An export that failed or was cancelled before it started runs no task
    // and ends once.
    void alreadyFailedEndsOnce()
    {
        Timeline* t = Source("av_h264_aac.mp4");
        ExportProperties p = MakeProperties(t, outDir + "/never.mp4", 320, 240);
        QCOMPARE(ExportManager::PrepareExport(&p), QString());
        // Set after the preparation, so there is a temporary folder but the export must not start
        // any work.
        p.cancelled = true;
        const int workers = av->GetWorkerCount();
        // The spy has to exist before the start: the end is signalled during that call, as the
        // count checked right after it shows.
        QSignalSpy ended(av, &AvManager::ExportTasksEnded);
        av->StartTimelineExport(&p);
        QCOMPARE(ended.count(), 1);
        // Lets the event loop run, so that a second signal sent late would be counted.
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(av->GetWorkerCount(), workers);
        QCOMPARE(ExportManager::RemoveTemporaryFiles(p), QString());
    }

    // Viewer captures: pictures of other sizes are scaled to the first one's;
    // the movie is moved to the output when it has no audio, or merged with
    // the range's audio by an audio-only timeline export.
    void viewerCapture_data()
    {
        QTest::addColumn<bool>("withAudio");
        QTest::newRow("video only") << false;
        QTest::newRow("merged with audio") << true;
    }

    // Writes 24 pictures as a movie through ExportManager and, in the row with audio, hands the
    // same properties to a timeline export that adds the sound. The picture count equals the range
    // 0 to 23, so that both have the same length.
    void viewerCapture()
    {
        QFETCH(bool, withAudio);
        Timeline* t = Source("av_h264_aac.mp4");
        t->SetPlaybackRange(0, 23);
        const QString output = outDir + QStringLiteral("/capture %1.mp4").arg(withAudio);
        ExportProperties p = MakeProperties(t, output, 64, 48);
        p.viewerCapture = true;
        p.excludeAudio = !withAudio;
        QCOMPARE(ExportManager::PrepareExport(&p), QString());
        QList<LogLine> log;
        {
            ExportManager capture;
            connect(&capture, &ExportManager::ExportLogMsgReceived, this,
                    [&log](const QString& text, ExportLoggingMsgType type, bool error) {
                        log.append({text, type, error});
                    });
            capture.BeginViewerExport(&p);
            QImage big(64, 48, QImage::Format_ARGB32);
            big.fill(Qt::red);
            QImage small(32, 24, QImage::Format_RGB32);
            small.fill(Qt::blue);
            // Picture 0 is the big one and fixes the size at 64x48. Pictures 1, 4, 7 and so on are
            // 32x24 and in another pixel format, so scaling and conversion are needed from the
            // second picture on.
            for (int i = 0; i < 24; ++i)
                capture.WriteSnapshotFrame(i % 3 == 1 ? small : big, i);
            capture.EndViewerExport();
        }
        QVERIFY(!p.failed);
        if (withAudio) {
            // The movie already exists from the capture, so the timeline export must make no
            // pictures of its own and use the captured ones for the merge.
            p.noVideo = true;
            p.videoCaptured = true;
            const ExportRun run = RunExport(av, p, [] {});
            QVERIFY2(!run.failed, qPrintable(run.LogText()));
            QCOMPARE(run.ended, 1);
            QVERIFY(!ProbeStream(output, "audio").isEmpty());
        } else {
            // No timeline export follows in this row, so the temporary files are removed by hand.
            QCOMPARE(ExportManager::RemoveTemporaryFiles(p), QString());
        }
        const QJsonObject v = ProbeStream(output, "video");
        QCOMPARE(v.value("width").toInt(), 64);
        QCOMPARE(v.value("nb_read_frames").toString().toInt(), 24);
    }

    // A capture whose encoder does not start fails once: the later pictures
    // are skipped, not each starting ffmpeg again.
    void viewerCaptureFailureSkipsLaterPictures()
    {
        Timeline* t = Source("av_h264_aac.mp4");
        ExportProperties p = MakeProperties(t, outDir + "/capture failed.mp4", 64, 48);
        p.viewerCapture = true;
        p.excludeAudio = true;
        QCOMPARE(ExportManager::PrepareExport(&p), QString());
        // Changed after the preparation, which would refuse the path; this way the encoder fails
        // when the first picture is written.
        p.ffmpegPath = base.path() + "/gone";
        int starts = 0;
        {
            ExportManager capture;
            connect(&capture, &ExportManager::ExportLogMsgReceived, this,
                    [&starts](const QString& text, ExportLoggingMsgType, bool) {
                        // Counts the attempts to open the encoder. If each picture tried again,
                        // the five pictures would give 5 instead of 1.
                        starts += text.contains("Failed to open video file for write") ? 1 : 0;
                    });
            capture.BeginViewerExport(&p);
            QImage picture(64, 48, QImage::Format_RGB888);
            picture.fill(Qt::green);
            for (int i = 0; i < 5; ++i)
                capture.WriteSnapshotFrame(picture, i);
            capture.EndViewerExport();
        }
        QVERIFY(p.failed);
        QCOMPARE(starts, 1);
        QVERIFY(!QFileInfo::exists(p.outputFilePath));
        QCOMPARE(ExportManager::RemoveTemporaryFiles(p), QString());
    }
};

// Uses a QCoreApplication, so the test needs no display. Signals and the event loop work as usual,
// and QImage can be filled and read without a GUI application.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
