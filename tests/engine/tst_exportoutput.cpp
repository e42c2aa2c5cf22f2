// lmv-test-needs: media ffmpeg
#include "ExportFixture.h"

#include "app/UserFileWriter.h"
#include "engine/ExportStage.h"
#include "platform/Platform.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace exportfixture;

namespace {

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

// A stage folder as an export of some run left it: a mark naming the run
// (none when run is null) and a frame.
void MakeStage(const QString& path, const platform::ProcessIdentity* run, bool withSubfolder)
{
    QVERIFY(QDir().mkpath(path));
    if (run) {
        const QByteArray mark = "lumivane-export-stage " + QByteArray::number(run->pid) + " "
                                + QByteArray::number(run->startTime) + "\n";
        Write(path + "/" + exportstage::MarkName(), mark, 0644);
    }
    Write(path + "/shot.0000.png", "frame", 0644);
    if (withSubfolder)
        QVERIFY(QDir().mkpath(path + "/keep"));
}

} // namespace

// Where an export's result lands: through the one writer's rule (links
// followed and kept, permissions kept, a failed commit keeping the old file)
// and with the stage folders of ended runs cleared from the output folder.
class TestExportOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir base;
    std::unique_ptr<fixture::Engine> engine;

    Timeline* Source(const QString& name)
    {
        for (const auto& t : engine->timelines) {
            if (t->GetSource() && t->GetSource()->GetAbsolutePath().endsWith("/" + name)) {
                t->SetPlaybackRange(0, -1);
                return t.get();
            }
        }
        return engine->OpenSource(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(base.isValid());
        const QString home = base.path() + "/home";
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
        settings::ffmpegExePath.clear();
        const QString program = FfmpegProgram();
        qputenv("PATH", QFile::encodeName(QFileInfo(program).absolutePath() + ":" + qEnvironmentVariable("PATH")));
        engine = std::make_unique<fixture::Engine>();
    }

    void cleanupTestCase()
    {
        engine.reset();
        QCOMPARE(RunningFfmpegChildren(), 0);
    }

    // Output names that are links to files elsewhere: the files they name
    // are replaced and keep their permissions; the links stay links.
    void outputThroughLink_data()
    {
        QTest::addColumn<bool>("sequence");
        QTest::newRow("wav") << false;
        QTest::newRow("png sequence") << true;
    }

    void outputThroughLink()
    {
        QFETCH(bool, sequence);
        const QString dir = base.path() + "/links " + QTest::currentDataTag();
        const QString elsewhere = dir + "/elsewhere";
        const QString out = dir + "/out";
        QVERIFY(QDir().mkpath(elsewhere) && QDir().mkpath(out));
        Timeline* t = Source(sequence ? "h264_gop24.mp4" : "av_h264_aac.mp4");
        QVERIFY(t);
        t->SetPlaybackRange(0, 1);

        ExportProperties p = MakeProperties(t, out + "/tone.wav", 160, 120);
        QStringList links;
        if (sequence) {
            MakeImageSequence(p, out, "seq", "png", 0, 0);
            links << "seq.0000.png" << "seq.0001.png";
        } else {
            links << "tone.wav";
        }
        for (const QString& name : links) {
            Write(elsewhere + "/" + name, "old " + name.toUtf8(), 0640);
            QVERIFY(QFile::link(elsewhere + "/" + name, out + "/" + name));
        }

        const ExportRun run = RunExport(engine->av.get(), p);
        QVERIFY2(!run.failed && run.prepareError.isEmpty(), qPrintable(run.LogText()));
        QCOMPARE(run.removeError, QString());
        for (const QString& name : links) {
            QVERIFY2(QFileInfo(out + "/" + name).isSymLink(), qPrintable(name));
            const QString real = elsewhere + "/" + name;
            QVERIFY(Bytes(real) != "old " + name.toUtf8());
            QVERIFY2(!ProbeStream(real, sequence ? "video" : "audio").isEmpty(), qPrintable(real));
            QCOMPARE(ModeOf(real), mode_t(0640));
        }
        // Nothing is left beside the links or their files.
        QCOMPARE(Entries(out), links);
        QCOMPARE(Entries(elsewhere), links);
    }

    // A commit that fails at the last step (a full disk) reports the failure
    // with the system's reason and keeps a small old output byte for byte.
    void failedCommitKeepsOldOutput_data()
    {
        QTest::addColumn<bool>("sequence");
        QTest::newRow("wav") << false;
        QTest::newRow("png sequence") << true;
    }

    void failedCommitKeepsOldOutput()
    {
        QFETCH(bool, sequence);
        const QString out = base.path() + "/commit " + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(out));
        Timeline* t = Source(sequence ? "h264_gop24.mp4" : "av_h264_aac.mp4");
        QVERIFY(t);
        t->SetPlaybackRange(0, 0);
        ExportProperties p = MakeProperties(t, out + "/tone.wav", 160, 120);
        const QString name = sequence ? "seq.0000.png" : "tone.wav";
        if (sequence)
            MakeImageSequence(p, out, "seq", "png", 0, 0);
        const QByteArray old(3000, 'o'); // well under the 16 KiB a buffer holds
        Write(out + "/" + name, old, 0600);

        UserFileWriter::FailNextCommitForTest();
        const ExportRun run = RunExport(engine->av.get(), p);
        QVERIFY(run.failed);
        QVERIFY2(run.LogText().contains("Could not write " + out + "/" + name + ": No space left on device"),
                 qPrintable(run.LogText()));
        QCOMPARE(Bytes(out + "/" + name), old);
        QCOMPARE(ModeOf(out + "/" + name), mode_t(0600));
        QCOMPARE(Entries(out), QStringList{name});
    }

    // Stage folders of runs that ended (a crash, a kill) go at the next
    // image-sequence export into the folder; those of a running program,
    // unmarked ones and ones holding more than files stay.
    void leftoverStagesCleared()
    {
        const QString out = base.path() + "/leftovers";
        QVERIFY(QDir().mkpath(out));
        const platform::ProcessIdentity self = platform::CurrentProcessIdentity();
        if (self.startTime == 0)
            QSKIP("the system does not tell process start times");
        // This process's id with another start time: a run that ended.
        const platform::ProcessIdentity ended{self.pid, self.startTime + 1};
        MakeStage(out + "/.1000.frames", &ended, false);
        MakeStage(out + "/.1001.frames", &self, false);
        MakeStage(out + "/.1002.frames", nullptr, false);
        MakeStage(out + "/.1003.frames", &ended, true);
        MakeStage(out + "/.1004.framesX", &ended, false);

        Timeline* t = Source("h264_gop24.mp4");
        QVERIFY(t);
        t->SetPlaybackRange(0, 0);
        ExportProperties p = MakeProperties(t, out + "/x.png", 160, 120);
        MakeImageSequence(p, out, "seq", "png", 0, 0);
        const ExportRun run = RunExport(engine->av.get(), p);
        QVERIFY2(!run.failed, qPrintable(run.LogText()));
        QVERIFY2(run.LogText().contains("Removed the frames an ended export left in " + out + "/.1000.frames"),
                 qPrintable(run.LogText()));
        QCOMPARE(Entries(out), (QStringList{".1001.frames", ".1002.frames", ".1003.frames",
                                            ".1004.framesX", "seq.0000.png"}));
        QCOMPARE(Entries(out + "/.1003.frames"), (QStringList{exportstage::MarkName(), "keep", "shot.0000.png"}));
    }
};

QTEST_GUILESS_MAIN(TestExportOutput)
#include "tst_exportoutput.moc"
