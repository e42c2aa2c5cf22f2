/*
 * Checks the folder layout, the recent file and project lists, and what reaches the settings file.
 * The lists, limits and folder overrides are globals in the settings namespace, so init() resets
 * them and deletes the application folder before each test, which can then count on starting
 * without a settings file. Tests change the globals directly or through the functions under test,
 * then compare both the globals and the values read back through a separate QSettings. The home
 * folder has to be a throwaway one, because init() deletes recursively below Documents.
 */
#include "app/AppPaths.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool Touch(const QString& path)
{
    // Opening a QFile for writing does not create missing folders, so the parents come first. An
    // existing file is truncated.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The recent files as the settings file on disk holds them.
QStringList StoredRecentFiles()
{
    const QSettings file(GetSettingsFilePath(), QSettings::IniFormat);
    // An absent key gives an invalid QVariant, which toStringList() turns into an empty list, so a
    // list never written and an empty one read the same.
    return file.value(QStringLiteral("menu/recentFiles")).toStringList();
}

} // namespace

class TestAppPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // When this check fails, Qt Test skips all the test functions, so they can use dir without
    // checking it again.
    void initTestCase() { QVERIFY(dir.isValid()); }

    void init()
    {
        // The settings file lies below this folder and goes with it. This runs before each data
        // row too, so one row's stored list cannot reach the next.
        QDir(GetAppDataDirPath()).removeRecursively();
        settings::recentFiles.clear();
        settings::recentProjects.clear();
        settings::numRecentFiles = 5;
        settings::numRecentProjects = 5;
        settings::tempDirPath.clear();
        settings::exportDirPath.clear();
    }

    // The layout under the Documents folder; computing paths creates nothing.
    void folderLayout()
    {
        const QString docs = GetDocumentsDirPath();
        const QString reported =
            QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0);
        // value(0) of an empty list is an empty string, which selects the home folder as the
        // fallback.
        QCOMPARE(docs, reported.isEmpty() ? QDir::homePath() : reported);
        QVERIFY(QDir::isAbsolutePath(docs));
        QVERIFY(docs.startsWith(QDir::homePath())); // the test's temporary home

        const QString app = docs + "/lumivane_vessa_2";
        QCOMPARE(GetAppDataDirPath(), app);
        QCOMPARE(GetConfigDirPath(), app + "/config");
        QCOMPARE(GetOverlayDirPath(), app + "/overlay");
        QCOMPARE(GetDefaultTempDirPath(), app + "/temp");
        QCOMPARE(GetSettingsFilePath(), app + "/config/lumivane_vessa_2.ini");
        // init() has emptied the overrides and lists, so the getters fall back: to the default
        // temp folder, to the application folder itself for exports, and to Documents for both
        // recent folders.
        QCOMPARE(GetTempDirPath(), app + "/temp");
        QCOMPARE(GetExportDirPath(), app);
        QCOMPARE(GetMostRecentFileDirPath(), docs);
        QCOMPARE(GetMostRecentProjectDirPath(), docs);
        // Loading without a settings file must not create one either, so it comes before the
        // existence check.
        LoadAppSettings();

        QVERIFY(!QFileInfo::exists(app));
    }

    void settingsNameOtherFolders()
    {
        SetTempDirPath(QStringLiteral("/tmp/x"));
        QCOMPARE(settings::tempDirPath, QStringLiteral("/tmp/x"));
        QCOMPARE(GetTempDirPath(), QStringLiteral("/tmp/x")); // whether or not it exists
        settings::exportDirPath = QStringLiteral("/exports");
        QCOMPARE(GetExportDirPath(), QStringLiteral("/exports"));
    }

    void makeAndRemoveFolders()
    {
        const QString deep = dir.filePath("a/b/c");
        QVERIFY(MakeDirPath(deep));
        QVERIFY(QFileInfo(deep).isDir());
        QVERIFY(MakeDirPath(deep)); // already there

        const QString file = dir.filePath("a/file");
        QVERIFY(Touch(file));
        // A file in the place of the folder, a file used as a parent, and an empty path must each
        // be reported as a failure.
        QVERIFY(!MakeDirPath(file));
        QVERIFY(!MakeDirPath(file + "/below"));
        QVERIFY(!MakeDirPath(QString()));

        QVERIFY(!RemoveDirPath(dir.filePath("a"))); // holds a file
        QVERIFY(QFileInfo(dir.filePath("a")).isDir());
        // This folder is empty and can go. The second removal fails because nothing is left to
        // remove.
        QVERIFY(RemoveDirPath(deep));
        QVERIFY(!QFileInfo::exists(deep));
        QVERIFY(!RemoveDirPath(deep));
    }

    void addRecentFile_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QStringList>("after");
        // A path already in the list is moved, not added twice, so the length stays three.
        QTest::newRow("moves to front")
            << QStringList{"/c/d.mov", "/a/b.mov", "/e/f.mov"} << 5 << "/a/b.mov"
            << QStringList{"/a/b.mov", "/c/d.mov", "/e/f.mov"};
        QTest::newRow("case-sensitive") << QStringList{"/a/b.mov"} << 5 << "/a/B.mov"
                                        << QStringList{"/a/B.mov", "/a/b.mov"};
        // With /4 in front there are four entries for a limit of 3, so the last one, /3, goes.
        QTest::newRow("oldest dropped") << QStringList{"/1", "/2", "/3"} << 3 << "/4"
                                        << QStringList{"/4", "/1", "/2"};
        QTest::newRow("limit zero") << QStringList{"/1"} << 0 << "/2" << QStringList{};
        // The limit 15 counts as 10. The new entry makes eleven, and /10 falls off the end.
        QTest::newRow("limit clamped to 10")
            << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"} << 15
            << "/11" << QStringList{"/11", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
        QTest::newRow("sequence path") << QStringList{"/a.mov"} << 5
                                       << "/shots/comp.####.exr 1-10 (1-4 6-10)"
                                       << QStringList{"/shots/comp.####.exr 1-10 (1-4 6-10)",
                                                      "/a.mov"};
    }

    // Each add writes the settings file (creating its folder) with the list.
    void addRecentFile()
    {
        QFETCH(QStringList, before);
        QFETCH(int, limit);
        QFETCH(QString, added);
        QFETCH(QStringList, after);
        settings::recentFiles = before;
        settings::numRecentFiles = limit;

        AddRecentFile(added);

        QCOMPARE(settings::recentFiles, after);
        // The add also corrects the limit itself: after the row with 15 the global must lie within
        // 0..10.
        QVERIFY(settings::numRecentFiles >= 0 && settings::numRecentFiles <= 10);
        QVERIFY(QFileInfo(GetSettingsFilePath()).isFile());
        QCOMPARE(StoredRecentFiles(), after);
    }

    void addRecentProjectMakesAbsolute()
    {
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // Neither sub nor the project exists, so the ".." has to be resolved from the text alone.
        AddRecentProject(QStringLiteral("sub/../shot.lmvs2"));
        // Restored before the comparisons, since a failing QCOMPARE leaves the function at once
        // and would keep the process in dir.
        QDir::setCurrent(cwd);
        QCOMPARE(settings::recentProjects, QStringList{dir.filePath("shot.lmvs2")});
        QCOMPARE(GetMostRecentProject(), dir.filePath("shot.lmvs2"));
    }

    void emptyPathIsNotAdded()
    {
        settings::recentFiles = QStringList{"/a"};
        AddRecentFile(QString());
        AddRecentProject(QString());
        QCOMPARE(settings::recentFiles, QStringList{"/a"});
        QVERIFY(settings::recentProjects.isEmpty());
        // init() removed the file, so its absence shows that the empty adds wrote nothing.
        QVERIFY(!QFileInfo::exists(GetSettingsFilePath()));
    }

    void clearWritesTheFile()
    {
        AddRecentFile(QStringLiteral("/x.mov"));
        QCOMPARE(StoredRecentFiles(), QStringList{"/x.mov"});
        ClearRecentFileList();
        QVERIFY(settings::recentFiles.isEmpty());
        QVERIFY(StoredRecentFiles().isEmpty());

        settings::recentProjects = QStringList{"/p.lmvs2"};
        ClearRecentProjectList();
        QVERIFY(settings::recentProjects.isEmpty());
        const QSettings file(GetSettingsFilePath(), QSettings::IniFormat);
        QVERIFY(file.value("menu/recentProjects").toStringList().isEmpty());
    }

    // Start-up trims both lists to their limits, clamped to 0..10.
    void startUpTrim()
    {
        QStringList projects;
        for (int i = 1; i <= 12; ++i)
            projects << QStringLiteral("/p/%1.lmvs2").arg(i);
        {
            QVERIFY(MakeDirPath(GetConfigDirPath()));
            // The inner scope makes the QSettings destructor write the values out before
            // LoadAppSettings() reads them.
            QSettings file(GetSettingsFilePath(), QSettings::IniFormat);
            file.setValue("preferences/numRecentProjects", 15);
            file.setValue("preferences/numRecentFiles", -3);
            file.setValue("menu/recentProjects", projects);
            file.setValue("menu/recentFiles", QStringList{"/a", "/b"});
        }

        LoadAppSettings();

        QCOMPARE(settings::numRecentProjects, 10);
        // The limit 15 becomes 10, so projects 1 to 10 stay and 11 and 12 go. The limit -3 becomes
        // 0, which empties the file list.
        QCOMPARE(settings::recentProjects, projects.mid(0, 10));
        QCOMPARE(settings::numRecentFiles, 0);
        QVERIFY(settings::recentFiles.isEmpty());
    }

    void mostRecentFolders()
    {
        const QString docs = GetDocumentsDirPath();
        const QString shots = dir.filePath("shots/sh010");
        QVERIFY(MakeDirPath(shots));
        settings::recentFiles = QStringList{shots + "/comp.####.exr 1001-1100"};
        QCOMPARE(GetMostRecentFileDirPath(), docs); // first frame missing
        // Creating frame 1001 alone is enough for the folder to count; the other 99 frames of the
        // range stay missing.
        QVERIFY(Touch(shots + "/comp.1001.exr"));
        QCOMPARE(GetMostRecentFileDirPath(), shots);

        settings::recentFiles = QStringList{shots + "/comp.1001.exr"};
        QCOMPARE(GetMostRecentFileDirPath(), shots);
        QCOMPARE(GetMostRecentFile(), shots + "/comp.1001.exr");

        settings::recentProjects = QStringList{shots + "/p.lmvs2"};
        // The folder exists, but the project file does not yet, so Documents is still the answer.
        QCOMPARE(GetMostRecentProjectDirPath(), docs);
        QVERIFY(Touch(shots + "/p.lmvs2"));
        QCOMPARE(GetMostRecentProjectDirPath(), shots);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "tst_apppaths.moc"
