// lmv-test-needs: media
// Media reaching the viewer through real processes: a movie named on the
// command line, and one handed over by a second launch, each ends as a
// picture in viewer output 0 of the running program; every file of a
// command line is imported, and only the first is shown. The program runs its
// own start-up (LMV_TEST_ROLE=probe); a hook in this file reports on its
// standard output the pictures its engine hands to the outputs and whether
// the output shows a source or a timeline (the file also becomes a clip of
// the default timeline, which starts in output 0).
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "entry/SingleApplication.h"
#include "entry/Startup.h"
#include "media/Source.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/mainwindow/LumivaneBase.h"

#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QProcess>
#include <QSet>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

const QByteArray kProbeRole = "probe";

// In a probe process: once events run, finds the main window and
// reports "ready", then "picture <output> <width>x<height> <kind>" for the
// first picture of each size and kind an output receives. At the first
// picture of a source in output 0 it also reports "output 0 <file>; sources
// <files>": the file shown there and every source of the project, by name.
void AttachProbe()
{
    QMetaObject::invokeMethod(
        qApp,
        [] {
            LumivaneBase* window = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* base = qobject_cast<LumivaneBase*>(widget))
                    window = base;
            // Without OpenGL (offscreen) the start-up drops its first window
            // and builds another; the drop's wait runs queued calls.
            if (window && window->NeedsSoftwareRenderer()) {
                QTimer::singleShot(10, qApp, &AttachProbe);
                return;
            }
            if (!window) {
                std::puts("no window");
                std::fflush(stdout);
                return;
            }
            auto* seen = new QSet<QString>;
            ProjectManager* manager = window->GetProjectManager();
            QObject::connect(manager->GetAvManager(), &AvManager::VideoFrameChanged, window,
                             [seen, manager](int output, VideoFramePtr frame, VideoFramePtr,
                                             VideoFramePtr) {
                                 if (!frame || frame->isEmpty || frame->width <= 0)
                                     return;
                                 // What the output shows: a source or a timeline.
                                 const TimelineItem* item =
                                     manager->GetProject()->FindItemByOutputId(output);
                                 const QString kind = !item            ? QStringLiteral("nothing")
                                                      : item->IsSource() ? QStringLiteral("source")
                                                                         : QStringLiteral("timeline");
                                 const QString line = QStringLiteral("picture %1 %2x%3 %4")
                                                          .arg(output)
                                                          .arg(frame->width)
                                                          .arg(frame->height)
                                                          .arg(kind);
                                 if (seen->contains(line))
                                     return;
                                 seen->insert(line);
                                 std::puts(qPrintable(line));
                                 if (output == 0 && item && item->IsSource() && item->GetSource()) {
                                     QStringList names;
                                     for (const TimelineItem* source :
                                          manager->GetProject()->GetSourceItems())
                                         if (source->GetSource())
                                             names << source->GetSource()->GetFileName();
                                     names.sort();
                                     std::printf("output 0 %s; sources %s\n",
                                                 qPrintable(item->GetSource()->GetFileName()),
                                                 qPrintable(names.join(QLatin1Char(','))));
                                 }
                                 std::fflush(stdout);
                             });
            QObject::connect(window, &QObject::destroyed, [seen] { delete seen; });
            // The viewer's renderer against a context made here: the window
            // that shows uses OpenGL exactly when the platform makes one.
            QOpenGLContext context;
            std::printf("renderer %s; context %s\n",
                        settings::hardwareRenderingEnabled ? "opengl" : "software",
                        context.create() ? "yes" : "no");
            std::puts("ready");
            std::fflush(stdout);
        },
        Qt::QueuedConnection);
}

void InstallProbe()
{
    if (qgetenv("LMV_TEST_ROLE") == kProbeRole)
        AttachProbe();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)

class TestStartupImport : public QObject
{
    Q_OBJECT

private:
    std::vector<std::unique_ptr<QProcess>> children;

    QProcess* Launch(const QByteArray& role, const QStringList& arguments, const QString& key)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LMV_TEST_ROLE"), QString::fromLatin1(role));
        env.insert(QStringLiteral("LMVS2_INSTANCE_KEY"), key);
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(), arguments);
        children.push_back(std::move(child));
        return children.back().get();
    }

    static QString Key(const char* name)
    {
        return QStringLiteral("lmv-import-test-%1-%2")
            .arg(QCoreApplication::applicationPid())
            .arg(QLatin1String(name));
    }

    // Reads the child's lines until one equals the expected line.
    static bool WaitForLine(QProcess* child, const QByteArray& expected, QByteArray* seen)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            while (child->canReadLine()) {
                const QByteArray line = child->readLine().trimmed();
                *seen += line + '\n';
                if (line == expected)
                    return true;
            }
            if (child->state() == QProcess::NotRunning)
                return false;
            child->waitForReadyRead(200);
        }
        return false;
    }

private slots:
    void cleanup()
    {
        for (auto& child : children)
            if (child->state() != QProcess::NotRunning) {
                child->kill();
                child->waitForFinished();
            }
        children.clear();
    }

    // Also: the window that shows renders with OpenGL exactly when the
    // platform makes a context (offscreen makes none here: the start-up
    // drops its first window and builds one with the software renderer).
    void commandLineMediaReachesOutput0()
    {
        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
        QProcess* app = Launch(kProbeRole, {movie}, Key("cmdline"));
        QByteArray seen;
        QVERIFY2(WaitForLine(app, "picture 0 320x240 source", &seen),
                 (seen + app->readAllStandardError()).constData());
        QVERIFY2(seen.contains("renderer opengl; context yes\n")
                     || seen.contains("renderer software; context no\n"),
                 seen.constData());
    }

    // Three files on the command line: all become sources (the sound file
    // too), the first is shown in output 0.
    void commandLineImportsEveryFile()
    {
        const QStringList files{testsupport::MediaPath(QStringLiteral("h264_720p_gop24.mp4")),
                                testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")),
                                testsupport::MediaPath(QStringLiteral("tone_48k_stereo.wav"))};
        QProcess* app = Launch(kProbeRole, QStringList{QStringLiteral("--new")} + files, Key("three"));
        QByteArray seen;
        QVERIFY2(WaitForLine(app,
                             "output 0 h264_720p_gop24.mp4; sources "
                             "h264_720p_gop24.mp4,h264_gop24.mp4,tone_48k_stereo.wav",
                             &seen),
                 (seen + app->readAllStandardError()).constData());
    }

    void handedOverMediaReachesOutput0()
    {
        const QString key = Key("handover");
        QProcess* first = Launch(kProbeRole, {}, key);
        QByteArray seen;
        QVERIFY2(WaitForLine(first, "ready", &seen),
                 (seen + first->readAllStandardError()).constData());

        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
        QProcess* second = Launch("app", {movie}, key);
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(WaitForLine(first, "picture 0 320x240 source", &seen),
                 (seen + first->readAllStandardError()).constData());
    }
};

int main(int argc, char** argv)
{
    const QByteArray role = qgetenv("LMV_TEST_ROLE");
    if (role == kProbeRole || role == "app")
        return RunLumivane(argc, argv);
    QCoreApplication app(argc, argv);
    TestStartupImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startupimport.moc"
