#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "app/UserFile.h"
#include "app/UserFileWriter.h"
#include "app/UserIniFile.h"

#include "BlockWatchdog.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>

// The guard for files a user names: what is read (regular files within the
// kind's limit, never waiting on a pipe), what a save may replace, the
// writer every save goes through, and the settings and key-bindings files
// that start-up refused.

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

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The type of what is at the path itself (links not followed): 'f' regular
// file, 'l' link, 'p' pipe, 'c' device, 'd' folder, '-' nothing.
char NodeType(const QString& path)
{
    struct stat node {};
    if (::lstat(QFile::encodeName(path).constData(), &node) != 0)
        return '-';
    if (S_ISREG(node.st_mode))
        return 'f';
    if (S_ISLNK(node.st_mode))
        return 'l';
    if (S_ISFIFO(node.st_mode))
        return 'p';
    if (S_ISCHR(node.st_mode))
        return 'c';
    return S_ISDIR(node.st_mode) ? 'd' : '?';
}

// A device node of its own (a copy of /dev/null's numbers) where the test
// may make one, so that a faulty save could only ever replace this one;
// otherwise /dev/null itself, which only a privileged run could replace.
QString PrivateDevice(const QString& path)
{
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        return path;
    return QStringLiteral("/dev/null");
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

    void cleanup()
    {
        UserFile::SetSizeLimitForTest(UserFile::Kind::Notes, -1);
        UserFile::SetSizeLimitForTest(UserFile::Kind::Settings, -1);
        UserFile::SetSizeLimitForTest(UserFile::Kind::KeyBindings, -1);
        QDir(GetConfigDirPath()).removeRecursively();
        LoadSettingsFile(QString(), QString(), QString()); // forgets a refused file
    }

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

    // A file of megabytes, read in large pages, in chunks, each within the
    // memory reserved for the file: every byte as the file holds it.
    void megabyteFileReadWhole()
    {
        QByteArray content;
        content.reserve(21 << 20);
        for (int i = 0; content.size() < (21 << 20) - 7; ++i)
            content += QByteArray::number(i * 7919) + ',';
        Write(Path("megabytes.json"), content);
        QByteArray bytes;
        QVERIFY(UserFile::Read(Path("megabytes.json"), UserFile::Kind::Project, bytes));
        QCOMPARE(bytes.size(), content.size());
        QVERIFY(bytes == content);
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

    // A save through the writer in each place: what it replaces and what
    // it leaves, in a folder of its own (no temporary file may stay).
    void writerTable_data()
    {
        QTest::addColumn<QString>("setup");    // what is at the path
        QTest::addColumn<QString>("written");  // file that holds the bytes after; empty: none
        QTest::addColumn<QString>("refusal");  // empty: saved

        QTest::newRow("new name") << "none" << "target" << QString();
        QTest::newRow("regular file") << "file" << "target" << QString();
        QTest::newRow("link to a file: the file is replaced, the link stays") << "link" << "real" << QString();
        QTest::newRow("dangling link: its target is made") << "dangling" << "real" << QString();
        QTest::newRow("named pipe") << "pipe" << QString() << "named pipe";
        QTest::newRow("link to a device") << "device-link" << QString() << "device";
        QTest::newRow("folder") << "folder" << QString() << "folder";
        QTest::newRow("loop of links") << "loop" << QString() << "loop";
        QTest::newRow("full disk") << "full" << QString() << "No space";
    }

    void writerTable()
    {
        QFETCH(QString, setup);
        QFETCH(QString, written);
        QFETCH(QString, refusal);
        const testsupport::BlockWatchdog watchdog("writing a user file", 20);
        QTemporaryDir place;
        const QString target = place.filePath(QStringLiteral("target"));
        const QString real = place.filePath(QStringLiteral("real"));
        if (setup == "file" || setup == "full")
            Write(target, "old bytes");
        if (setup == "link") {
            Write(real, "old bytes");
            QVERIFY(QFile::link(real, target));
        }
        if (setup == "dangling")
            QVERIFY(QFile::link(real, target));
        if (setup == "pipe")
            MakeFifo(target);
        if (setup == "device-link")
            QVERIFY(QFile::link(PrivateDevice(place.filePath(QStringLiteral("device"))), target));
        if (setup == "folder")
            QVERIFY(QDir(place.path()).mkdir(QStringLiteral("target")));
        if (setup == "loop") {
            QVERIFY(QFile::link(real, target));
            QVERIFY(QFile::link(target, real));
        }
        const QStringList before = QDir(place.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                | QDir::NoDotAndDotDot);
        const char typeBefore = NodeType(target);

        if (setup == "full")
            UserFileWriter::FailNextCommitForTest();
        QString why;
        const bool saved = UserFileWriter::WriteWhole(target, "new bytes", &why);

        QCOMPARE(saved, refusal.isEmpty());
        QVERIFY2(why.contains(refusal), qPrintable(why));
        if (saved) {
            QCOMPARE(Bytes(place.filePath(written)), QByteArray("new bytes"));
            if (written == "real")
                QCOMPARE(NodeType(target), 'l'); // the link stays a link
            if (setup == "file")
                QCOMPARE(NodeType(target), 'f');
            return;
        }
        // Refused or failed: the target is as it was, nothing is left beside it.
        QCOMPARE(NodeType(target), typeBefore);
        QCOMPARE(QDir(place.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                              | QDir::NoDotAndDotDot),
                 before);
        if (setup == "full")
            QCOMPARE(Bytes(target), QByteArray("old bytes"));
        if (setup == "device-link")
            QCOMPARE(NodeType(QFileInfo(target).symLinkTarget()), 'c');
    }

    // An overwritten file keeps its permissions; a file made elsewhere is
    // renamed over a regular file only.
    void writerKeepsPermissionsAndRenamesOver()
    {
        QTemporaryDir place;
        const QString target = place.filePath(QStringLiteral("shared.txt"));
        Write(target, "old");
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        const QFileDevice::Permissions permissions = QFile::permissions(target);
        QVERIFY(UserFileWriter::WriteWhole(target, "new"));
        QCOMPARE(QFile::permissions(target), permissions);

        const QString finished = place.filePath(QStringLiteral(".shared.txt.done"));
        Write(finished, "finished");
        QVERIFY(UserFileWriter::RenameOver(finished, target));
        QCOMPARE(Bytes(target), QByteArray("finished"));
        QVERIFY(!QFile::exists(finished));

        const QString pipe = place.filePath(QStringLiteral("pipe"));
        MakeFifo(pipe);
        Write(finished, "finished");
        QString why;
        QVERIFY(!UserFileWriter::RenameOver(finished, pipe, &why));
        QVERIFY2(why.contains("named pipe"), qPrintable(why));
        QCOMPARE(NodeType(pipe), 'p');
        QCOMPARE(Bytes(finished), QByteArray("finished"));
    }

    // A settings or key-bindings file that start-up refused holds the user's
    // values, which the run never read: every save of the run (the settings
    // are saved with each recent project and at quit, the bindings at quit)
    // leaves it exactly as it was, and says so.
    void refusedAtStartIsNeverWrittenOver_data()
    {
        QTest::addColumn<bool>("bindings");
        QTest::addColumn<QString>("setup"); // "too big", "pipe", "device link"
        for (const bool bindings : {false, true}) {
            for (const char* setup : {"too big", "pipe", "device link"})
                QTest::addRow("%s: %s", bindings ? "bindings" : "settings", setup) << bindings << setup;
        }
    }

    void refusedAtStartIsNeverWrittenOver()
    {
        QFETCH(bool, bindings);
        QFETCH(QString, setup);
        const testsupport::BlockWatchdog watchdog("saving over a refused file", 20);
        const UserFile::Kind kind = bindings ? UserFile::Kind::KeyBindings : UserFile::Kind::Settings;
        UserFile::SetSizeLimitForTest(kind, 4096);
        const QString path = bindings ? GetBindingsFilePath() : GetSettingsFilePath();
        QVERIFY(MakeDirPath(GetConfigDirPath()));
        QByteArray old = "[preferences]\ncacheSize=4096\n[user_bindings]\nplayPause=Ctrl+J\n";
        old += "; " + QByteArray(8192, 'x') + '\n';
        QString device;
        if (setup == "too big")
            Write(path, old);
        if (setup == "pipe")
            MakeFifo(path);
        if (setup == "device link") {
            device = PrivateDevice(GetConfigDirPath() + QStringLiteral("/device"));
            QVERIFY(QFile::link(device, path));
        }
        const char typeBefore = NodeType(path);
        const QStringList entriesBefore = QDir(GetConfigDirPath()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

        settings::cacheSize = 1024;
        testsupport::LogCapture log;
        KeyBindingManager manager;
        if (bindings) {
            manager.LoadUserBindings();
            for (const KeyBinding* binding : manager.GetBindings()) // the defaults stand
                QVERIFY(!binding->shortcuts.contains(QKeySequence(QStringLiteral("Ctrl+J"))));
            manager.SaveUserBindings();
            manager.SaveUserBindings();
        } else {
            LoadAppSettings();
            QCOMPARE(settings::cacheSize.load(), 1024); // the defaults stand
            QVERIFY(SettingsLoadRefusal().contains(path));
            settings::cacheSize = 2048;
            QVERIFY(!SaveAppSettings());
            AddRecentProject(QStringLiteral("/p/x.lmvs2"));
            QVERIFY(!SaveAppSettings());
        }
        QCoreApplication::processEvents();

        QVERIFY2(log.errors.size() >= 2, qPrintable(log.errors.join('\n')));
        QVERIFY2(log.errors.first().contains(path) && log.errors.first().contains("left as it is"),
                 qPrintable(log.errors.first()));
        QVERIFY2(log.errors.last().contains("not saved"), qPrintable(log.errors.last()));
        QCOMPARE(NodeType(path), typeBefore);
        if (setup == "too big")
            QCOMPARE(Bytes(path), old);
        if (setup == "device link")
            QCOMPARE(NodeType(device), 'c');
        QCOMPARE(QDir(GetConfigDirPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot),
                 entriesBefore);
    }

    // A file that cannot be read when a save comes (it grew past the limit,
    // or became a pipe) is not written over either.
    void saveReadsTheOldFileBounded()
    {
        const testsupport::BlockWatchdog watchdog("saving over an unreadable file", 20);
        const QString path = GetSettingsFilePath();
        QVERIFY(MakeDirPath(GetConfigDirPath()));
        Write(path, "[preferences]\ncacheSize=4096\n");
        LoadAppSettings();
        QCOMPARE(settings::cacheSize.load(), 4096);
        UserFile::SetSizeLimitForTest(UserFile::Kind::Settings, 8);
        testsupport::LogCapture log;
        QVERIFY(!SaveAppSettings());
        QCoreApplication::processEvents();
        QVERIFY(log.HasErrorContaining("larger than"));
        QCOMPARE(Bytes(path), QByteArray("[preferences]\ncacheSize=4096\n"));
        UserFile::SetSizeLimitForTest(UserFile::Kind::Settings, -1);
        QVERIFY(SaveAppSettings());
        QVERIFY(Bytes(path).contains("version=1"));
    }
};

QTEST_MAIN(TestUserFile)
#include "tst_userfile.moc"
