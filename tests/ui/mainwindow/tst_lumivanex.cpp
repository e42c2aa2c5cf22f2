// lmv-test-needs: media
// The main window as the program entry and later launches see it: start-up,
// instance messages, closing and its faults.
#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"

#include "TestSupport.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

int ThreadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

} // namespace

class TestLumivaneX : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString movie;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        settings::hardwareRenderingEnabled = false;
        settings::clientApiPortEnabled = false;
        movie = testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"));
    }

    // Shown only once the event loop runs; the first show opens the project
    // the command line named.
    void startupOpensProject()
    {
        const QString project = dir.filePath(QStringLiteral("start.lmvs2"));
        {
            LumivaneX first({});
            first.GetProjectManager()->SetProjectPath(project);
            QVERIFY(first.GetProjectManager()->SaveProject());
        }
        LumivaneX window({project});
        QCOMPARE(window.GetPaths(), QStringList{project});
        QVERIFY(!window.isVisible());
        QTRY_VERIFY(window.isVisible());
        QTRY_COMPARE(FileHelpers::GetProjectFilePath(), project);
        QVERIFY(window.GetPaths().isEmpty());
        QVERIFY(QFileInfo(GetConfigDirPath()).isDir());
    }

    void restoresGeometryAtFirstShowOnly()
    {
        QByteArray geometry;
        QSize saved;
        {
            LumivaneX first({});
            QTRY_VERIFY(first.isVisible());
            first.resize(900, 600);
            saved = first.size();
            geometry = first.saveGeometry();
        }
        settings::windowGeometry = geometry;
        LumivaneX second({});
        QTRY_VERIFY(second.isVisible());
        // Restored as far as the screen holds it (the test screen is small).
        const QSize room = second.screen()->availableGeometry().size();
        QCOMPARE(second.size(), saved.boundedTo(room).expandedTo(second.minimumSize()));
        second.resize(1000, 650);
        second.showMinimized();
        second.showNormal();
        QTRY_VERIFY(second.isVisible());
        QCOMPARE(second.size(), QSize(1000, 650));
        settings::windowGeometry.clear();
    }

    // A size saved on a larger screen (or a damaged setting) is fitted to
    // the screen the window opens on, and the window lies on that screen.
    void restoredGeometryFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("saved");
        QTest::newRow("4000 x 4000") << QSize(4000, 4000);
        QTest::newRow("wide only") << QSize(12000, 500);
    }

    void restoredGeometryFitsTheScreen()
    {
        QFETCH(QSize, saved);
        QWidget large;
        large.setGeometry(QRect(QPoint(300, 200), saved));
        settings::windowGeometry = large.saveGeometry();
        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        const QRect available = window.screen()->availableGeometry();
        QVERIFY(available.width() < saved.width() || available.height() < saved.height());
        // As small as the screen, or as the window's minimum where that is
        // larger; the frame's corner on the screen.
        const QSize room = available.size().expandedTo(window.minimumSize());
        QVERIFY2(window.width() <= room.width() && window.height() <= room.height()
                     && available.contains(window.frameGeometry().topLeft()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                .arg(window.x())
                                .arg(window.y())
                                .arg(window.width())
                                .arg(window.height())
                                .arg(available.width())
                                .arg(available.height())));
        // What fits is kept.
        if (saved.height() < available.height())
            QCOMPARE(window.height(), saved.height());
        settings::windowGeometry.clear();
    }

    // Checkable actions start ticked from what they show.
    void actionsStartFromTheirState()
    {
        settings::loopOnStepScrub = true;
        settings::lockStepScrubToRange = false;
        settings::menuBarVisible = false;
        settings::showMenuBarOnLaunch = true;
        LumivaneX window({});
        QVERIFY(window.GetAction(ActionId::LoopOnStepScrub)->isChecked());
        QVERIFY(!window.GetAction(ActionId::LockStepScrubToRange)->isChecked());
        QVERIFY(window.GetAction(ActionId::GlobalTimeControl)->isChecked());
        QVERIFY(!window.GetAction(ActionId::Fullscreen)->isChecked());
        QVERIFY(window.GetAction(ActionId::OverlayOff)->isChecked());
        QVERIFY(window.GetAction(ActionId::Loop)->isChecked()
                != window.GetAction(ActionId::PlayOnce)->isChecked());
        // The menu bar shows at launch when the preference asks for it.
        QVERIFY(settings::menuBarVisible);
        QVERIFY(window.GetAction(ActionId::MenuBar)->isChecked());
        settings::loopOnStepScrub = false;
    }

    // A movie handed over becomes a source shown in output 0; the same
    // single file handed over again only brings the window up.
    void handedOverFileImportsOnce()
    {
        LumivaneX window({});
        ProjectManager* manager = window.GetProjectManager();
        QVERIFY(manager && manager->parent() == &window);
        QVERIFY(!manager->GetDefaultTimelineId().isNull());
        QTRY_VERIFY(window.isVisible());

        window.ProcessMessageFromOtherInstance({movie});
        const Project* project = manager->GetProject();
        QCOMPARE(project->GetSourceItems().size(), 1);
        const TimelineItem* shown = project->FindItemByOutputId(0);
        QVERIFY(shown && shown->IsSource());

        window.showMinimized();
        window.ProcessMessageFromOtherInstance({movie});
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QCOMPARE(project->GetSourceItems().size(), 1);
        window.ProcessMessageFromOtherInstance({QStringLiteral("noargs")});
        QCOMPARE(project->GetSourceItems().size(), 1);
    }

    // A message arriving inside a nested event loop waits until the loop
    // has ended, then runs.
    void messageDuringModalDialogWaits()
    {
        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        const Project* project = window.GetProjectManager()->GetProject();
        QDialog dialog(&window);
        int pendingInside = -1;
        int sourcesInside = -1;
        QTimer::singleShot(0, &dialog, [&] {
            window.ProcessMessageFromOtherInstance({movie});
            pendingInside = window.PendingMessageCount();
            sourcesInside = int(project->GetSourceItems().size());
            dialog.reject();
        });
        dialog.exec();
        QCOMPARE(pendingInside, 1);
        QCOMPARE(sourcesInside, 0);
        QTRY_COMPARE(project->GetSourceItems().size(), 1);
        QCOMPARE(window.PendingMessageCount(), 0);
    }

    // A close while an import parses is refused; afterwards it goes
    // through and saves the settings file.
    void closeWhileInputBlockedIsIgnored()
    {
        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        window.SetBlockUserInputEnabled(true);
        QVERIFY(!window.isEnabled());
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        window.SetBlockUserInputEnabled(false);
        QVERIFY(window.close());
        QVERIFY(QFileInfo::exists(GetSettingsFilePath()));
    }

    // Closed in full screen, the window stores the state it had before.
    void closeInFullScreenKeepsTheUsersState()
    {
        settings::viewerControlsVisible = true;
        settings::windowGeometry.clear();
        LumivaneX window({});
        QTRY_VERIFY(window.isVisible());
        window.resize(800, 500);
        const QByteArray before = window.saveGeometry();
        window.SetFullscreenEnabled(true);
        QVERIFY(window.isFullScreen());
        QVERIFY(!window.GetMonitorPanel()->ViewerControlsVisible());
        QVERIFY(window.menuBar()->isHidden());
        QVERIFY(window.close());
        QVERIFY(settings::viewerControlsVisible);
        QVERIFY(settings::menuBarVisible);
        QCOMPARE(settings::windowGeometry, before);
        settings::windowGeometry.clear();
    }

    // The command line's movie whose probe ends in time opens before the
    // first show: a source in output 0 while the window is still hidden, and
    // auto-play starts only once it is shown. Not with resize to fit (that
    // needs the laid-out window), nor for more files than a few (their
    // probes would hold the window back): the first show imports them then,
    // as it does when the probes do not end in time.
    void startupFilesOpenBeforeTheFirstShow_data()
    {
        QTest::addColumn<bool>("resizeToFit");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("early");
        const QStringList one{QStringLiteral("h264_gop24.mp4")};
        const QStringList five{QStringLiteral("h264_gop24.mp4"), QStringLiteral("h264_2997.mp4"),
                               QStringLiteral("h264_sd_bt709.mp4"), QStringLiteral("h264_rotated90.mp4"),
                               QStringLiteral("av_h264_aac.mp4")};
        QTest::newRow("probe in time") << false << one << true;
        QTest::newRow("resize to fit") << true << one << false;
        QTest::newRow("five files") << false << five << false;
    }

    void startupFilesOpenBeforeTheFirstShow()
    {
        QFETCH(bool, resizeToFit);
        QFETCH(QStringList, names);
        QFETCH(bool, early);
        QStringList paths;
        for (const QString& name : std::as_const(names))
            paths << testsupport::MediaPath(name);
        settings::resizeToFit = resizeToFit;
        settings::autoPlayEnabled = true;
        LumivaneBase::SetStartupProbeWait(60000); // however loaded the machine
        {
            LumivaneX window(paths);
            const Project* project = window.GetProjectManager()->GetProject();
            AvManager* engine = window.GetProjectManager()->GetAvManager();
            QVERIFY(!window.isVisible());
            QCOMPARE(project->GetSourceItems().size(), early ? paths.size() : 0);
            QVERIFY(!engine->IsPlaying());
            QTRY_VERIFY(window.isVisible());
            QTRY_COMPARE_WITH_TIMEOUT(project->GetSourceItems().size(), paths.size(), 30000);
            const TimelineItem* shown = project->FindItemByOutputId(0);
            QVERIFY(shown && shown->IsSource());
            QTRY_VERIFY(engine->IsPlaying());
            QVERIFY(window.GetPaths().isEmpty());
        }
        settings::resizeToFit = false;
        settings::autoPlayEnabled = false;
        LumivaneBase::SetStartupProbeWait(1000);
    }

    // A window destroyed before its first show leaves no import running
    // under the shutdown's wait (it pumps events, the first show's timer
    // among them).
    void destroyedBeforeFirstShow()
    {
        LumivaneX window({movie});
        QVERIFY(!window.isVisible());
    }

    // A window destroyed without closing (a launch that handed over, a test)
    // still stops every worker thread.
    void unclosedWindowLeavesNoThread()
    {
        {
            LumivaneX warmUp({});
            QTRY_VERIFY(warmUp.isVisible());
        }
        QTest::qWait(0);
        const int before = ThreadCount();
        {
            auto window = std::make_unique<LumivaneX>(QStringList{movie});
            QTRY_COMPARE(window->GetProjectManager()->GetProject()->GetSourceItems().size(), 1);
            QTRY_VERIFY(window->GetProjectManager()->GetAvManager()->GetPrimaryTimeline());
            QVERIFY(ThreadCount() > before);
        }
        QTRY_VERIFY(ThreadCount() <= before);
    }
};

QTEST_MAIN(TestLumivaneX)
#include "tst_lumivanex.moc"
