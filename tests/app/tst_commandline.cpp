// The program's command line: flags, the paths, split paths, and the
// absolute paths a second launch hands over.
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

private slots:
    // ReadLaunchCommandLine() takes no folder, so the test folder becomes the current one and
    // relative names such as "My Clip.mov" can be found there. That file is the only one with a
    // blank in its name, and the split path rows depend on it.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (const char* name : {"a.mov", "b.mov", "project.lmvs2", "My Clip.mov"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void read_data()
    {
        QTest::addColumn<QStringList>("arguments"); // after the program
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("forceNew");
        QTest::newRow("no arguments") << QStringList{} << QStringList{} << false;
        QTest::newRow("--new and a project")
            << QStringList{"--new", "project.lmvs2"} << QStringList{"project.lmvs2"} << true;
        QTest::newRow("-n alone") << QStringList{"-n"} << QStringList{} << true;
        // Only -n and --new are expected to act as flags; the near miss --n stays in the list as a
        // path.
        QTest::newRow("--n is a path") << QStringList{"--n", "x"} << QStringList{"--n", "x"}
                                       << false;
        // A flag counts only directly after the program name; later it is kept as a path.
        QTest::newRow("flag only first") << QStringList{"a.mov", "-n"}
                                         << QStringList{"a.mov", "-n"} << false;
        // One flag is taken off the front, so the second one is left over as a path.
        QTest::newRow("flag twice") << QStringList{"-n", "--new"} << QStringList{"--new"} << true;
        QTest::newRow("three files: all, in order")
            << QStringList{"b.mov", "a.mov", "project.lmvs2"}
            << QStringList{"b.mov", "a.mov", "project.lmvs2"} << false;
        QTest::newRow("empty first argument") << QStringList{"", "a.mov"}
                                              << QStringList{"", "a.mov"} << false;
        QTest::newRow("empty after flag") << QStringList{"-n", "", "x"} << QStringList{"", "x"}
                                          << true;
        // The pieces are joined with one blank because "My Clip.mov" exists, and the result stays
        // relative.
        QTest::newRow("split path joined")
            << QStringList{"My", "Clip.mov"} << QStringList{"My Clip.mov"} << false;
        // a.mov is a file by itself and stays alone; joining begins with the next argument.
        QTest::newRow("split path after a file joined")
            << QStringList{"a.mov", "My", "Clip.mov"} << QStringList{"a.mov", "My Clip.mov"}
            << false;
        QTest::newRow("existing folder is not joined")
            << QStringList{".", "b.mov"} << QStringList{".", "b.mov"} << false;
        // No joined form of these pieces exists, so nothing tells that they belong together.
        QTest::newRow("missing files stay apart")
            << QStringList{"/no/such", "file", "here"} << QStringList{"/no/such", "file", "here"}
            << false;
        QTest::newRow("sequence in one argument")
            << QStringList{"/shots/comp.####.exr 1001-1100"}
            << QStringList{"/shots/comp.####.exr 1001-1100"} << false;
    }

    void read()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, paths);
        QFETCH(bool, forceNew);
        // The first element stands for the program and is not a path, so each row gets one put in
        // front.
        const LaunchCommandLine line =
            ReadLaunchCommandLine(QStringList{"/opt/lmv/lumivane-vessa-2"} + arguments);
        QCOMPARE(line.paths, paths);
        QCOMPARE(line.forceNew, forceNew);
    }

    void programOnlyOrNothing()
    {
        // The list may lack even the program name, so the reader must not assume a first element.
        QVERIFY(ReadLaunchCommandLine({}).paths.isEmpty());
        QVERIFY(!ReadLaunchCommandLine({}).forceNew);
    }

    void absoluteArguments()
    {
        // The program name and the empty argument come back unchanged, and the order and count
        // stay the same. "sub/.." is resolved as text, and the sequence with its frame range is
        // treated like one file name.
        const QStringList in{"prog", "a.mov", "/abs/b.mov", "", "sub/../c.mov",
                             "comp.####.exr 1-10", "./d.mov"};
        const QStringList out{"prog", "/work/a.mov", "/abs/b.mov", "", "/work/c.mov",
                              "/work/comp.####.exr 1-10", "/work/d.mov"};
        QCOMPARE(MakeLaunchArgumentsAbsolute(in, QStringLiteral("/work")), out);
        QCOMPARE(MakeLaunchArgumentsAbsolute({}, QStringLiteral("/work")), QStringList{});
    }

    // Flags are not paths; a path split at its blanks is joined back when
    // the joined file exists in the working folder.
    void flagsAndSplitPaths()
    {
        // This local folder hides the member of the same name. It is passed as the working folder
        // and is not the current one, so the lookup has to use the argument.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("My Clip.mov")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // --n stays as it is here, although ReadLaunchCommandLine() lists it among the paths.
        // x.mov becomes absolute without having to exist.
        QCOMPARE(MakeLaunchArgumentsAbsolute({"prog", "--n", "x.mov"}, dir.path()),
                 (QStringList{"prog", "--n", dir.filePath("x.mov")}));
        QCOMPARE(MakeLaunchArgumentsAbsolute({"prog", "My", "Clip.mov"}, dir.path()),
                 (QStringList{"prog", dir.filePath("My Clip.mov")}));
        // There is no "Other Clip.mov", so both pieces remain and each becomes absolute by itself.
        QCOMPARE(MakeLaunchArgumentsAbsolute({"prog", "Other", "Clip.mov"}, dir.path()),
                 (QStringList{"prog", dir.filePath("Other"), dir.filePath("Clip.mov")}));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
