// lmv-test-needs: display media
// The program as run-player.sh starts it, driven from outside like a user:
// a fresh home, "--new" and a testsrc2 movie; the movie shows in the window,
// Space plays it (the picture changes between grabs) and pauses it (the
// picture holds), Ctrl+Q quits with 0 and leaves the settings file with the
// window's geometry and every group.
#include "TestPatternProbe.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString ProgramPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../src/entry/lumivane-vessa-2"));
}

QByteArray Xdotool(const QStringList& args, int* exitCode = nullptr)
{
    return testsupport::RunProgram(QStringLiteral("xdotool"), args, exitCode, 30000).trimmed();
}

} // namespace

class TestPlayerProcess : public QObject
{
    Q_OBJECT

private:
    QImage Grab(WId window) const
    {
        return QGuiApplication::primaryScreen()->grabWindow(window).toImage().convertToFormat(QImage::Format_RGB32);
    }

private slots:
    void playsByKeyAndQuits()
    {
        QVERIFY(QFileInfo(ProgramPath()).isExecutable());
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString overrides = home.filePath(QStringLiteral("overrides.ini"));
        {
            QSettings ini(overrides, QSettings::IniFormat);
            ini.setValue(QStringLiteral("preferences/clientApiPortEnabled"), false);
            ini.setValue(QStringLiteral("preferences/autoPlayEnabled"), false);
        }
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("LMVS2_CONFIG_OVERRIDE_PATH"), overrides);
        env.insert(QStringLiteral("LMVS2_INSTANCE_KEY"), QStringLiteral("lmv-test-%1").arg(QCoreApplication::applicationPid()));
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        player.start(ProgramPath(), {QStringLiteral("--new"), testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"))});
        QVERIFY(player.waitForStarted());
        auto stop = qScopeGuard([&] {
            if (player.state() != QProcess::NotRunning) {
                player.kill();
                player.waitForFinished();
            }
        });

        // xdotool's search gives up on an X error, which other tests' windows
        // closing on the shared display can cause: search again until the
        // window shows or the player has had 30 s.
        QByteArray ids;
        QElapsedTimer searching;
        searching.start();
        while (ids.isEmpty() && searching.elapsed() < 30000 && player.state() == QProcess::Running) {
            ids = Xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--pid"), QString::number(player.processId())});
            if (ids.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!ids.isEmpty(), "no window");
        const WId window = ids.split('\n').constLast().toULongLong();

        // The movie on screen.
        QRect bars;
        QElapsedTimer timer;
        timer.start();
        while (bars.isNull() && timer.elapsed() < 30000) {
            QTest::qWait(50);
            bars = testsupport::FindTestPattern(Grab(window));
        }
        QVERIFY2(!bars.isNull(), "the movie's bars never showed");
        QVERIFY(bars.width() > 100);
        const auto picture = [&] {
            const QImage grab = Grab(window);
            return grab.copy(testsupport::TestPatternPicture(bars, grab.size(), 0.75));
        };

        // Keys go to the window with the focus; other tests may share the
        // display, so the window takes it right before each key.
        const auto key = [&](const char* keys) {
            Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
            Xdotool({QStringLiteral("key"), QLatin1String(keys)});
        };
        // Space plays: the picture moves on between grabs.
        key("space");
        const QImage first = picture();
        QTRY_VERIFY_WITH_TIMEOUT(picture() != first, 10000);
        // Space again: it holds.
        key("space");
        const auto holds = [&] {
            const QImage before = picture();
            QTest::qWait(300);
            return picture() == before;
        };
        QTRY_VERIFY_WITH_TIMEOUT(holds(), 10000);

        // Ctrl+Q: the close sequence, exit code 0.
        for (int attempt = 0; attempt < 5 && player.state() != QProcess::NotRunning; ++attempt) {
            key("ctrl+q");
            player.waitForFinished(5000);
        }
        QCOMPARE(player.state(), QProcess::NotRunning);
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);

        QString settingsFile;
        QDirIterator it(home.path(), {QStringLiteral("lumivane_vessa_2.ini")}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext())
            settingsFile = it.next();
        QVERIFY2(!settingsFile.isEmpty(), "no settings file");
        QSettings saved(settingsFile, QSettings::IniFormat);
        QVERIFY(!saved.value(QStringLiteral("main/windowGeometry")).toByteArray().isEmpty());
        const QStringList groups = saved.childGroups();
        for (const char* group : {"main", "menu", "preferences", "timeControl", "overlay", "annotations", "hud"})
            QVERIFY2(groups.contains(QLatin1String(group)), group);
    }
};

QTEST_MAIN(TestPlayerProcess)
#include "tst_playerprocess.moc"
