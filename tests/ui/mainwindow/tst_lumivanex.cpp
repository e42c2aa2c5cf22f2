// lmv-test-needs: media
// The main window as the program entry and later launches see it.
#include "app/AppPaths.h"
#include "app/Settings.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/mainwindow/LumivaneX.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestLumivaneX : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    QString MakeFile(const QString& name, const QByteArray& content = {})
    {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return file.fileName();
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void showsOnlyOnceTheEventLoopRuns()
    {
        const QString project = MakeFile(QStringLiteral("p.lmvs2"));
        LumivaneX window({project});
        QSignalSpy opened(&window, &LumivaneBase::ProjectOpenRequested);
        QCOMPARE(window.GetPaths(), QStringList{project});
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(window.isVisible());
        QCOMPARE(window.windowTitle(), settings::appDisplayName);
        // First-show work: the configuration folder, then the kept path.
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), project);
        QVERIFY(QFileInfo(GetConfigDirPath()).isDir());
    }

    void restoresGeometryAtFirstShow()
    {
        QByteArray geometry;
        {
            LumivaneX first({});
            QTRY_VERIFY(first.isVisible());
            first.resize(640, 360);
            geometry = first.saveGeometry();
        }
        settings::windowGeometry = geometry;
        LumivaneX second({});
        QTRY_VERIFY(second.isVisible());
        QCOMPARE(second.size(), QSize(640, 360));
        settings::windowGeometry.clear();
    }

    void messageFromOtherInstance_data()
    {
        QTest::addColumn<QStringList>("msg");
        QTest::addColumn<QString>("project");   // expected ProjectOpenRequested
        QTest::addColumn<QStringList>("imported"); // expected MediaImportRequested
        QTest::addColumn<bool>("grouped");
        const QString a = dir.filePath(QStringLiteral("a.mov"));
        const QString b = dir.filePath(QStringLiteral("b.WAV"));
        const QString project = dir.filePath(QStringLiteral("p.lmvs2"));
        const QString list = dir.filePath(QStringLiteral("list.TXT"));
        QTest::newRow("noargs") << QStringList{"noargs"} << QString() << QStringList{} << true;
        QTest::newRow("project") << QStringList{project} << project << QStringList{} << true;
        QTest::newRow("project among others")
            << QStringList{project, a} << QString() << QStringList{a + "@"} << true;
        QTest::newRow("media, others skipped")
            << QStringList{a, "", "/x/readme.md", b} << QString()
            << QStringList{a + "@", b + "@"} << true;
        QTest::newRow("path list") << QStringList{list} << QString()
                                   << QStringList{a + "@", "/shots/comp.####.exr 1-10@"} << false;
        QTest::newRow("sequence source path")
            << QStringList{"/shots/comp.####.exr 1001-1100", "/x/notes.txt 1-2"} << QString()
            << QStringList{"/shots/comp.####.exr 1001-1100@"} << true;
        QTest::newRow("nothing to open") << QStringList{"/x/readme.md"} << QString()
                                         << QStringList{} << true;
    }

    void messageFromOtherInstance()
    {
        QFETCH(QStringList, msg);
        QFETCH(QString, project);
        QFETCH(QStringList, imported);
        QFETCH(bool, grouped);
        MakeFile(QStringLiteral("list.TXT"),
                 "  " + dir.filePath(QStringLiteral("a.mov")).toUtf8()
                     + "\n\n/shots/comp.####.exr 1-10\n");

        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        window.showMinimized();
        QSignalSpy opened(&window, &LumivaneBase::ProjectOpenRequested);
        QSignalSpy imports(&window, &LumivaneBase::MediaImportRequested);

        window.ProcessMessageFromOtherInstance(msg);
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QCOMPARE(opened.count(), project.isEmpty() ? 0 : 1);
        if (!project.isEmpty())
            QCOMPARE(opened.at(0).at(0).toString(), project);
        QCOMPARE(imports.count(), imported.isEmpty() ? 0 : 1);
        if (!imported.isEmpty()) {
            QCOMPARE(imports.at(0).at(0).toStringList(), imported);
            QCOMPARE(imports.at(0).at(1).toBool(), grouped);
        }
    }

    // The window owns the manager with a new project; a movie handed over
    // becomes a source shown in output 0; the same single file handed over
    // again only brings the window up.
    void handedOverFileImportsOnce()
    {
        LumivaneX window({});
        ProjectManager* manager = window.GetProjectManager();
        QVERIFY(manager && manager->parent() == &window);
        QVERIFY(!manager->GetDefaultTimelineId().isNull());
        QTRY_VERIFY(window.isVisible());
        QSignalSpy imports(&window, &LumivaneBase::MediaImportRequested);
        const QString movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));

        window.ProcessMessageFromOtherInstance({movie});
        QCOMPARE(imports.count(), 1);
        const Project* project = manager->GetProject();
        QCOMPARE(project->GetSourceItems().size(), 1);
        const TimelineItem* shown = project->FindItemByOutputId(0);
        QVERIFY(shown && shown->IsSource());
        QCOMPARE(manager->GetDefaultTimelineClipCount(), 1);

        window.showMinimized();
        window.ProcessMessageFromOtherInstance({movie});
        QCOMPARE(imports.count(), 1);
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QCOMPARE(project->GetSourceItems().size(), 1);
    }
};

QTEST_MAIN(TestLumivaneX)
#include "tst_lumivanex.moc"
