// What the paths of a launch open: the command line's at start-up and the
// arguments a later launch hands over.
#include "app/Logger.h"
#include "ui/mainwindow/LaunchPaths.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestLaunchPaths : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString Path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (const char* name : {"a.mov", "b.WAV"}) {
            QFile file(Path(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QFile list(Path(QStringLiteral("list.txt")));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("  " + Path(QStringLiteral("a.mov")).toUtf8() + "\n\n/shots/comp.####.exr 1-10\n/x/readme.md\n");
        list.close();
        QFile::copy(Path(QStringLiteral("list.txt")), Path(QStringLiteral("list.TXT")));
        QCOMPARE(mkfifo(qPrintable(Path(QStringLiteral("pipe.mov"))), 0600), 0);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.mov")));
    }

    void request_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("fromOtherInstance");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("imported");
        QTest::addColumn<bool>("grouped");
        const QString a = Path(QStringLiteral("a.mov"));
        const QString b = Path(QStringLiteral("b.WAV"));
        const QString p = Path(QStringLiteral("p.lmvs2"));
        const QString q = Path(QStringLiteral("q.lmvs2"));
        for (const bool later : {false, true}) {
            const char* tag = later ? "later launch: " : "start-up: ";
            QTest::addRow("%sproject", tag) << QStringList{p} << later << p << QStringList{} << true;
            QTest::addRow("%stwo projects", tag) << QStringList{p, q} << later << QString() << QStringList{} << true;
            QTest::addRow("%sproject among media", tag) << QStringList{p, a} << later << QString() << QStringList{a + "@"} << true;
            QTest::addRow("%smedia, others dropped", tag)
                << QStringList{a, "", "/x/readme.md", b} << later << QString() << QStringList{a + "@", b + "@"} << true;
            QTest::addRow("%spath list", tag) << QStringList{Path(QStringLiteral("list.txt"))} << later << QString()
                                              << QStringList{a + "@", "/shots/comp.####.exr 1-10@"} << false;
            // The suffix is compared exactly: a ".TXT" file is no list and no media.
            QTest::addRow("%supper-case list suffix", tag) << QStringList{Path(QStringLiteral("list.TXT"))} << later
                                                           << QString() << QStringList{} << true;
            QTest::addRow("%ssequence source path", tag)
                << QStringList{"/shots/comp.####.exr 1001-1100", "/x/notes.txt 1-2"} << later << QString()
                << QStringList{"/shots/comp.####.exr 1001-1100@"} << true;
            // A trailing "@" would make the import take any path unchecked.
            QTest::addRow("%smarked path", tag) << QStringList{"x@", a + "@"} << later << QString() << QStringList{} << true;
            QTest::addRow("%snamed pipe and folder", tag)
                << QStringList{Path(QStringLiteral("pipe.mov")), Path(QStringLiteral("folder.mov")), a} << later << QString()
                << QStringList{a + "@"} << true;
        }
        QTest::newRow("start-up: noargs is a plain path") << QStringList{"noargs"} << false << QString() << QStringList{} << true;
        QTest::newRow("later launch: noargs") << QStringList{"noargs"} << true << QString() << QStringList{} << true;
    }

    void request()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, fromOtherInstance);
        QFETCH(QString, project);
        QFETCH(QStringList, imported);
        QFETCH(bool, grouped);
        const LaunchRequest request = BuildLaunchRequest(paths, fromOtherInstance, [](const QString&) { return false; });
        QCOMPARE(request.projectPath, project);
        QCOMPARE(request.importPaths, imported);
        QCOMPARE(request.groupSequences, grouped);
        // The quiet look ahead (the start-up's early probes) finds the same,
        // except that it reads no path list, and says nothing.
        testsupport::LogCapture log;
        const LaunchRequest quiet = BuildLaunchRequest(paths, fromOtherInstance, [](const QString&) { return false; }, true);
        QCOMPARE(quiet.projectPath, project);
        QCOMPARE(quiet.importPaths, grouped ? imported : QStringList{});
        QVERIFY(log.errors.isEmpty() && log.warnings.isEmpty());
    }

    // What the import of a request will parse: the paths without their
    // mark; nothing for a project.
    void sourcePaths()
    {
        const QString a = Path(QStringLiteral("a.mov"));
        QStringList paths = LaunchSourcePaths(BuildLaunchRequest({a, "/shots/comp.####.exr 1-10"}, false, {}));
        paths.sort();
        QCOMPARE(paths, (QStringList{"/shots/comp.####.exr 1-10", a}));
        QCOMPARE(LaunchSourcePaths(BuildLaunchRequest({Path(QStringLiteral("p.lmvs2"))}, false, {})),
                 QStringList{});
    }

    void namedPipeIsLogged()
    {
        testsupport::LogCapture log;
        BuildLaunchRequest({Path(QStringLiteral("pipe.mov"))}, false, {});
        QCOMPARE(log.warnings.size(), 1);
        QVERIFY(log.warnings.constFirst().contains(QStringLiteral("pipe.mov")));
    }

    // A path that is neither a project nor media (a project saved without
    // its extension) opens nothing and says so, naming it; a media file
    // beside it is still imported.
    void neitherProjectNorMediaIsLogged()
    {
        const QString bare = Path(QStringLiteral("tour1"));
        QFile file(bare);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        for (const bool later : {false, true}) {
            testsupport::LogCapture log;
            QCOMPARE(BuildLaunchRequest({bare}, later, {}).importPaths, QStringList{});
            QCOMPARE(log.errors.size(), 1);
            QVERIFY2(log.errors.constFirst().contains(bare), qPrintable(log.errors.constFirst()));
        }
        testsupport::LogCapture log;
        const QString a = Path(QStringLiteral("a.mov"));
        QCOMPARE(BuildLaunchRequest({bare, a}, false, {}).importPaths, QStringList{a + "@"});
        QCOMPARE(log.errors.size(), 1);
    }

    // One media file a later launch hands over again only raises the window;
    // two are imported even when known, and the command line imports anyway.
    void knownSource()
    {
        const QString a = Path(QStringLiteral("a.mov"));
        const QString b = Path(QStringLiteral("b.WAV"));
        const auto known = [](const QString&) { return true; };
        QCOMPARE(BuildLaunchRequest({a}, true, known).importPaths, QStringList{});
        QCOMPARE(BuildLaunchRequest({a, b}, true, known).importPaths, (QStringList{a + "@", b + "@"}));
        QCOMPARE(BuildLaunchRequest({a}, false, known).importPaths, QStringList{a + "@"});
    }
};

QTEST_MAIN(TestLaunchPaths)
#include "tst_launchpaths.moc"
