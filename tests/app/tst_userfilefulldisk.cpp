#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "app/UserFileWriter.h"
#include "app/UserIniFile.h"

#include "BlockWatchdog.h"
#include "FullDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// The one writer on a full disk and through chains of links: small files
// (under the 16 KiB a write buffer would hold back) saved again when no room
// is left keep their old bytes and report the failure with the system's
// reason; every writer follows links by the same rule.

namespace {

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestUserFileFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        QDir(GetConfigDirPath()).removeRecursively();
        LoadSettingsFile(QString(), QString(), QString());
        settings::recentProjects.clear();
    }

    // Each writer saving a small file again with no room left: the old
    // bytes stay, the failure is reported with the system's reason, no
    // draft is left. With room again the next save replaces the file whole.
    void fullDiskTable_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("room"); // bytes a file may grow to

        QTest::newRow("plain file") << "plain" << 64;
        // The settings library's own save of the working copy runs out of
        // room: what it wrote is read back and found short.
        QTest::newRow("settings, working copy cut short") << "settings" << 1024;
        QTest::newRow("settings, no room at all") << "settings" << 0;
        QTest::newRow("key bindings") << "bindings" << 32;
    }

    void fullDiskTable()
    {
        QFETCH(QString, writer);
        QFETCH(int, room);
        const testsupport::BlockWatchdog watchdog("saving onto a full disk", 60);
        QVERIFY(MakeDirPath(GetConfigDirPath()));
        const QString path = writer == "settings" ? GetSettingsFilePath()
                             : writer == "bindings" ? GetBindingsFilePath()
                                                    : GetConfigDirPath() + "/notes.csv";
        const QByteArray old = writer == "bindings"
                                   ? QByteArray("[main]\nversion=1\n\n[user_bindings]\nplayPause=Ctrl+J\n")
                                   : QByteArray("[preferences]\ncacheSize=4096\n");
        Write(path, old);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        if (writer == "settings") {
            LoadAppSettings();
            QCOMPARE(settings::cacheSize.load(), 4096);
        }
        const QStringList entries = Entries(GetConfigDirPath());

        testsupport::LogCapture log;
        KeyBindingManager bindings;
        if (writer == "bindings")
            bindings.LoadUserBindings(); // at start, with room
        QString why;
        bool saved = true;
        {
            const testsupport::FullDisk full{rlim_t(room)};
            QVERIFY(full.IsActive());
            if (writer == "plain") {
                saved = UserFileWriter::WriteWhole(path, QByteArray(3000, 'n'), &why);
            } else if (writer == "settings") {
                // Saved with every change of the recent list: said once.
                for (int i = 0; i < 3; ++i) {
                    AddRecentProject(QStringLiteral("/p/%1.lmvs2").arg(i));
                    saved = SaveAppSettings() && saved;
                }
            } else {
                bindings.SaveUserBindings(); // at quit
                saved = false;
            }
        }
        QCoreApplication::processEvents();
        QVERIFY(!saved);
        QCOMPARE(Bytes(path), old);
        QCOMPARE(ModeOf(path), mode_t(0600));
        QCOMPARE(Entries(GetConfigDirPath()), entries);
        if (writer == "plain") {
            QCOMPARE(why, QStringLiteral("File too large"));
        } else {
            QVERIFY2(log.errors.size() == 1, qPrintable(log.errors.join("\n")));
            QVERIFY2(log.errors.first().contains(path), qPrintable(log.errors.first()));
        }
        if (writer == "settings" && room > 0)
            QVERIFY2(log.errors.first().contains("the written copy holds"), qPrintable(log.errors.first()));
        if (writer == "settings" && room == 0)
            QVERIFY2(log.errors.first().contains("File too large"), qPrintable(log.errors.first()));

        // Room again: replaced whole, the permissions kept.
        if (writer == "settings") {
            QVERIFY(SaveAppSettings());
            QVERIFY(Bytes(path).contains("cacheSize=4096"));
            QVERIFY(Bytes(path).contains("/p/2.lmvs2"));
            QCOMPARE(ModeOf(path), mode_t(0600));
        }
    }

    // The read-back of the settings library's work: a working copy that is
    // short (the library reports success after a failed flush) is found out
    // and never replaces anything.
    void iniRewriteReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("values.ini");
        const auto write = [](QSettings& file) {
            for (int i = 0; i < 200; ++i)
                file.setValue(QStringLiteral("group/key%1").arg(i), QStringLiteral("value %1").arg(i));
            file.setValue(QStringLiteral("group/list"), QStringList{});
            file.setValue(QStringLiteral("group/number"), 7);
            file.setValue(QStringLiteral("group/flag"), true);
            file.setValue(QStringLiteral("group/bytes"), QByteArray("\x01\x02", 2));
        };
        QString why;
        {
            const testsupport::FullDisk full(512);
            QVERIFY(full.IsActive());
            QVERIFY(!UserIniFile::Rewrite(path, UserFile::Kind::Settings, write, &why));
        }
        // Found short on reading back (or, should the library notice, refused
        // by it): either way nothing is replaced.
        QVERIFY2(why.contains("written copy") || why.contains("working copy"), qPrintable(why));
        QCOMPARE(Entries(dir.path()), QStringList());
        // With room, every kind of value reads back as set.
        QVERIFY2(UserIniFile::Rewrite(path, UserFile::Kind::Settings, write, &why), qPrintable(why));
        QCOMPARE(Entries(dir.path()), QStringList{"values.ini"});
        QSettings back(path, QSettings::IniFormat);
        QCOMPARE(back.value("group/key199").toString(), QStringLiteral("value 199"));
    }

    // Every writer by one rule: a chain of 40 links (as many as the system
    // follows) is saved through, the last file replaced and the links kept;
    // a chain of 41 or a loop is refused with the same reason for each.
    void linkChains_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("plain file") << "plain";
        QTest::newRow("settings") << "settings";
        QTest::newRow("finished file") << "rename";
    }

    void linkChains()
    {
        QFETCH(QString, writer);
        QTemporaryDir dir;
        const QString real = dir.filePath("real");
        Write(real, "[preferences]\ncacheSize=4096\n");
        QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadGroup));
        QString previous = real;
        for (int i = 1; i <= 41; ++i) {
            const QString link = dir.filePath(QStringLiteral("link%1").arg(i));
            QVERIFY(QFile::link(previous, link));
            previous = link;
        }
        QVERIFY(QFile::link(dir.filePath("loop-b"), dir.filePath("loop-a")));
        QVERIFY(QFile::link(dir.filePath("loop-a"), dir.filePath("loop-b")));
        const auto save = [&](const QString& path, QString* why) {
            if (writer == "settings") {
                return UserIniFile::Rewrite(path, UserFile::Kind::Settings, [](QSettings& file) {
                    file.setValue(QStringLiteral("preferences/cacheSize"), 2048);
                }, why);
            }
            if (writer == "rename") {
                Write(dir.filePath(".finished"), "finished");
                return UserFileWriter::RenameOver(dir.filePath(".finished"), path, why);
            }
            return UserFileWriter::WriteWhole(path, "[preferences]\ncacheSize=2048\n", why);
        };
        QString why;
        QVERIFY2(save(dir.filePath("link40"), &why), qPrintable(why));
        QVERIFY(Bytes(real).contains(writer == "rename" ? "finished" : "cacheSize=2048"));
        QCOMPARE(ModeOf(real), mode_t(0640));
        for (int i = 1; i <= 41; ++i)
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("link%1").arg(i))).isSymLink());

        const QByteArray saved = Bytes(real);
        for (const char* name : {"link41", "loop-a"}) {
            why.clear();
            QVERIFY(!save(dir.filePath(name), &why));
            QVERIFY2(why.startsWith("it is a loop of symbolic links or a chain longer than the system follows"),
                     qPrintable(why));
        }
        QCOMPARE(Bytes(real), saved);
        QFile::remove(dir.filePath(".finished"));
        QCOMPARE(Entries(dir.path()).filter(QRegularExpression("^\\.")), QStringList());
    }
};

QTEST_MAIN(TestUserFileFullDisk)
#include "tst_userfilefulldisk.moc"
