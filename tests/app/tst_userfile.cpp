#include "app/FileHelpers.h"
#include "app/UserFile.h"
#include "app/UserIniFile.h"

#include "BlockWatchdog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// The guard for files a user names: what is read (regular files within the
// kind's limit, never waiting on a pipe), what a save may replace.

namespace {

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

void MakeFifo(const QString& path)
{
    QVERIFY2(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0, qPrintable(path));
}

} // namespace

class TestUserFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        Write(Path("small.txt"), "line one\nline two\n");
        Write(Path("big.txt"), QByteArray(100, 'x'));
        MakeFifo(Path("pipe"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(QFile::link(Path("small.txt"), Path("link")));
        QVERIFY(QFile::link(Path("missing"), Path("dangling")));
        QVERIFY(QFile::link(Path("pipe"), Path("pipe-link")));
    }

    void cleanup() { UserFile::SetSizeLimitForTest(UserFile::Kind::Notes, -1); }

    // Each path in one table through the check, the read and the settings
    // reader; nothing blocks (the watchdog would end the run).
    void readTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("refusal"); // empty: read

        QTest::newRow("regular file") << Path("small.txt") << QString();
        QTest::newRow("link to a file") << Path("link") << QString();
        QTest::newRow("file at the limit") << Path("big.txt") << QString();
        QTest::newRow("named pipe without writer") << Path("pipe") << "named pipe";
        QTest::newRow("link to a named pipe") << Path("pipe-link") << "named pipe";
        QTest::newRow("device of zeros") << "/dev/zero" << "device";
        QTest::newRow("folder") << Path("folder") << "folder";
        QTest::newRow("dangling link") << Path("dangling") << "symbolic link to a missing file";
        QTest::newRow("missing") << Path("missing") << "no such file";
        QTest::newRow("empty path") << QString() << "no path";
    }

    void readTable()
    {
        QFETCH(QString, path);
        QFETCH(QString, refusal);
        const testsupport::BlockWatchdog watchdog("reading a user file", 20);
        UserFile::SetSizeLimitForTest(UserFile::Kind::Notes, 100);

        QByteArray bytes("stale");
        QString why;
        const bool read = UserFile::Read(path, UserFile::Kind::Notes, bytes, &why);
        QCOMPARE(read, refusal.isEmpty());
        QCOMPARE(UserFile::CheckReadable(path, UserFile::Kind::Notes).isEmpty(), refusal.isEmpty());
        if (read) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(bytes, file.readAll());
        } else {
            QVERIFY(bytes.isEmpty());
            QVERIFY2(why.contains(refusal), qPrintable(why));
        }
        UserIniFile ini;
        QCOMPARE(ini.Open(path, UserFile::Kind::Notes), refusal.isEmpty());
    }

    void sizeLimitRefusesLargerFiles()
    {
        UserFile::SetSizeLimitForTest(UserFile::Kind::Notes, 99);
        QByteArray bytes;
        QString why;
        QVERIFY(!UserFile::Read(Path("big.txt"), UserFile::Kind::Notes, bytes, &why));
        QVERIFY2(why.contains("larger than") && why.contains("notes file"), qPrintable(why));
        QVERIFY(!UserFile::CheckReadable(Path("big.txt"), UserFile::Kind::Notes).isEmpty());
        // Other kinds keep their own limits.
        QVERIFY(UserFile::Read(Path("big.txt"), UserFile::Kind::Overlay, bytes));
        QCOMPARE(bytes.size(), 100);

        UserFile::SetSizeLimitForTest(UserFile::Kind::Notes, -1);
        QCOMPARE(UserFile::SizeLimit(UserFile::Kind::Notes), qint64(16) * 1024 * 1024);
        QCOMPARE(UserFile::SizeLimit(UserFile::Kind::Project), qint64(512) * 1024 * 1024);
    }

    // A path list read by the launch code: a pipe gives nothing, at once,
    // with one logged error naming it.
    void pathListOfAPipeIsRefused()
    {
        const testsupport::BlockWatchdog watchdog("reading a path list", 20);
        testsupport::LogCapture log;
        QVERIFY(FileHelpers::ReadTextFileLines(Path("pipe")).isEmpty());
        QCOMPARE(log.errors.size(), 1);
        QVERIFY(log.errors.first().contains(Path("pipe")));
        QCOMPARE(FileHelpers::ReadTextFileLines(Path("small.txt")),
                 (QStringList{"line one", "line two"}));
    }

    void replaceTable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("replaceable");

        QTest::newRow("new name") << Path("new.lmvs2") << true;
        QTest::newRow("regular file") << Path("small.txt") << true;
        QTest::newRow("link to a file") << Path("link") << true;
        QTest::newRow("named pipe") << Path("pipe") << false;
        QTest::newRow("link to a named pipe") << Path("pipe-link") << false;
        QTest::newRow("device") << "/dev/null" << false;
        QTest::newRow("folder") << Path("folder") << false;
    }

    void replaceTable()
    {
        QFETCH(QString, path);
        QFETCH(bool, replaceable);
        QCOMPARE(UserFile::CheckReplaceable(path).isEmpty(), replaceable);
    }
};

QTEST_GUILESS_MAIN(TestUserFile)
#include "tst_userfile.moc"
