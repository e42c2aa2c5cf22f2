// Screenshots under a real display: the project tree with a red (broken)
// row, viewer letters and the default mark, the drop line and the drop
// outline; the project settings dialog; the side bar's two sections with
// one collapsed; the clip list with the current clip highlighted, a red
// (broken) clip and the drop line. Written to $LMV_SCREENSHOT_DIR (or the
// temporary folder) for a look, and checked on a few pixels.
// lmv-test-needs: display media
#include "../../project/ManagerFixture.h"

#include "project/TimelineItem.h"
#include "timeline/Track.h"
#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectSettingsDialog.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"
#include "ui/sidebar/ProjectViewWidget.h"
#include "ui/sidebar/SideBarWidget.h"
#include "ui/sidebar/TimelineOverviewListWidget.h"
#include "ui/sidebar/TimelineOverviewPanel.h"
#include "ui/sidebar/TimelineViewWidget.h"

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString ShotPath(const QString& name)
{
    const QString dir = qEnvironmentVariableIsSet("LMV_SCREENSHOT_DIR") ? qEnvironmentVariable("LMV_SCREENSHOT_DIR")
                                                                         : QDir::tempPath();
    return QDir(dir).filePath(name);
}

// Pixels of the rectangle that are strongly of the colour's hue.
int CountPixels(const QImage& image, const QRect& rect, bool (*match)(const QColor&))
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (match(image.pixelColor(x, y)))
                ++n;
    return n;
}

bool IsRed(const QColor& c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }
bool IsLight(const QColor& c) { return c.lightness() > 150; }

// Close to the program's look: Fusion with the main colours of its dark
// palette for the whole application, and its style sheet on the widget.
void ApplyDarkLook(QWidget* widget)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, QColor(45, 45, 48));
    palette.setColor(QPalette::Button, QColor(45, 45, 48));
    palette.setColor(QPalette::AlternateBase, QColor(45, 45, 48)); // the current clip's row
    palette.setColor(QPalette::Base, QColor(25, 25, 25));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, QColor(208, 208, 208));
    QApplication::setPalette(palette);
    QFile styleSheet(QStringLiteral(":/stylesheets/fusiondark.qss"));
    QVERIFY(styleSheet.open(QIODevice::ReadOnly | QIODevice::Text));
    widget->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}

} // namespace

class TestSideBarScreens : public QObject
{
    Q_OBJECT

    fixture::ManagerFixture f;
    QUuid broken; // a source whose file is gone

    // Imports a copy of a generated file, removes the file and reloads the
    // source, which then carries an error.
    QUuid BrokenSource(QTemporaryDir& dir)
    {
        if (!broken.isNull())
            return broken;
        const QString path = dir.filePath(QStringLiteral("broken.mp4"));
        [&] { QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), path)); }();
        f.manager->ImportFiles({path}, QUuid(), -1, -2, 0, false, QUuid(), -1, false);
        for (const TimelineItem* item : f.project->GetSourceItems())
            if (item->GetSource()->GetAbsolutePath() == path)
                broken = item->GetId();
        [&] {
            QVERIFY(QFile::remove(path));
            f.manager->ReloadSource(broken);
            QTRY_VERIFY(f.manager->FindTimelineItem(broken)->HasError());
        }();
        return broken;
    }

private slots:
    void initTestCase() { f.Build(); }
    void cleanupTestCase() { f.TearDown(); }

    void projectTree()
    {
        const fixture::Watchdog watchdog;
        QTemporaryDir dir;
        BrokenSource(dir);
        f.manager->SetDefaultTimeline(f.timeline1);
        f.manager->OpenTimelineInViewer(f.timeline2, 1);

        ProjectPanel panel(f.manager.get());
        panel.setStyleSheet(QStringLiteral("background: rgb(40, 40, 40); color: rgb(220, 220, 220);"));
        panel.resize(300, 420);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        ProjectTreeWidget* tree = panel.GetTreeWidget();
        const TimelineItem* brokenItem = f.manager->FindTimelineItem(broken);
        QVERIFY(brokenItem);
        ProjectTreeWidgetItem* brokenRow = tree->FindTimelineTreeItem(brokenItem->GetParentId(), broken);
        QVERIFY(brokenRow);

        QImage shot = panel.grab().toImage();
        QVERIFY(shot.save(ShotPath(QStringLiteral("lmv-project-tree.png"))));
        const QRect brokenRect = tree->visualItemRect(brokenRow).translated(tree->viewport()->pos());
        QVERIFY(CountPixels(shot, brokenRect, IsRed) > 5);
        ProjectTreeWidgetItem* edit = tree->FindTimelineTreeItem(f.manager->GetTimelinesFolderId(), f.timeline1);
        QCOMPARE(edit->text(2), QStringLiteral("*"));
        const QRect editRow = tree->visualItemRect(edit);
        const QRect starCell = QRect(tree->columnViewportPosition(2), editRow.top(), tree->columnWidth(2), editRow.height())
                                   .translated(tree->viewport()->pos());
        QVERIFY(CountPixels(shot, starCell, IsLight) > 2);

        // A row of ours over a timeline row's lower half: the line; over a
        // user folder's middle: the outline.
        QMimeData mime;
        mime.setData(UiGlobals::projectViewInternalMimeType, UiGlobals::EncodeProjectItemIds({f.timeline2}));
        const QRect editRect = tree->visualItemRect(edit);
        const QPoint lower(editRect.center().x(), editRect.bottom() - 2);
        QDragEnterEvent enter(lower, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &enter);
        QDragMoveEvent over(lower, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &over);
        QVERIFY(over.isAccepted());
        shot = panel.grab().toImage();
        QVERIFY(shot.save(ShotPath(QStringLiteral("lmv-project-tree-line.png"))));

        mime.setData(UiGlobals::projectViewInternalMimeType, UiGlobals::EncodeProjectItemIds({f.sourceA}));
        QDragLeaveEvent leave;
        QApplication::sendEvent(tree->viewport(), &leave);
        ProjectTreeWidgetItem* folder = tree->FindFolderItem(f.folderA);
        const QPoint middle = tree->visualItemRect(folder).center();
        QDragEnterEvent enter2(middle, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &enter2);
        QDragMoveEvent over2(middle, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(tree->viewport(), &over2);
        QVERIFY(over2.isAccepted());
        QCOMPARE(tree->GetDropIndex(), -1);
        shot = panel.grab().toImage();
        QVERIFY(shot.save(ShotPath(QStringLiteral("lmv-project-tree-outline.png"))));
        // All four sides of the outline show, the right one too.
        const QRect outline = tree->visualItemRect(folder).intersected(tree->viewport()->rect())
                                  .translated(tree->viewport()->pos());
        const QRect rightSide(outline.right(), outline.top() + 2, 1, outline.height() - 4);
        QCOMPARE(CountPixels(shot, rightSide, IsLight), rightSide.height());
        QApplication::sendEvent(tree->viewport(), &leave);
    }

    void settingsDialog()
    {
        f.manager->SetProjectNotes(QStringLiteral("Client review, second pass."));
        ProjectSettingsDialog dialog(f.manager.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage shot = dialog.grab().toImage();
        QVERIFY(shot.save(ShotPath(QStringLiteral("lmv-project-settings.png"))));
        QCOMPARE(shot.width(), 550);
        dialog.reject();
    }

    // The dock's content with the edited timeline primary and the project
    // view collapsed: its header alone on top, the timeline view below.
    void sideBarSections()
    {
        const fixture::Watchdog watchdog;
        SideBarWidget sideBar(f.manager.get(), nullptr);
        ApplyDarkLook(&sideBar);
        sideBar.resize(260, 460);
        sideBar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sideBar));
        TimelineViewWidget* timelineView = sideBar.GetTimelineView();
        TimelineOverviewListWidget* list = timelineView->GetTimelineOverviewPanel()->GetClipList();
        Timeline* edit = f.TimelineOf(f.timeline1);
        f.manager->GetAvManager()->DecodeTimeline(edit, 0);
        QTRY_COMPARE(list->GetTimeline(), edit);
        QVERIFY(timelineView->isVisible());
        sideBar.GetProjectView()->SetExpanded(false);
        QTRY_COMPARE(sideBar.GetProjectView()->height(), SideBarViewWidget::headerHeight);
        // The timeline view takes the height the project view gave up.
        QTRY_VERIFY(timelineView->geometry().top() <= SideBarViewWidget::headerHeight + 1);
        QVERIFY(timelineView->geometry().bottom() >= sideBar.height() - 2);
        QVERIFY(!sideBar.GetFiller()->isVisible());
        QVERIFY(timelineView->GetTitleText().contains(QStringLiteral("EDIT")));

        const QImage shot = sideBar.grab().toImage();
        QVERIFY(shot.save(ShotPath(QStringLiteral("lmv-sidebar-sections.png"))));
        // Both headers carry their titles in light text; the clip list shows
        // the three clips.
        QVERIFY(CountPixels(shot, sideBar.GetProjectView()->GetHeaderRect(), IsLight) > 20);
        QVERIFY(CountPixels(shot, timelineView->GetHeaderRect(), IsLight) > 20);
        QCOMPARE(list->count(), 3);
        sideBar.GetProjectView()->SetExpanded(true);
    }

    // The clip list of a cut whose third clip's file is gone: the current
    // clip in white, the broken one in red, and the line of a drop between
    // clips.
    void clipListRows()
    {
        const fixture::Watchdog watchdog;
        QTemporaryDir dir;
        const QUuid missing = BrokenSource(dir);
        const QUuid cut = f.AddTimeline(QStringLiteral("Cut"));
        for (const QUuid& source : {f.sourceC, f.sourceC, missing, f.sourceC})
            f.InsertClip(cut, source, -1);

        TimelineViewWidget view(f.manager.get(), nullptr);
        ApplyDarkLook(&view);
        view.resize(260, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        TimelineOverviewPanel* overview = view.GetTimelineOverviewPanel();
        TimelineOverviewListWidget* list = overview->GetClipList();
        Timeline* timeline = f.TimelineOf(cut);
        // A request for viewer A still queued in the engine from the earlier
        // cases may land after this one and take the viewer back: ask again
        // until the cut is what viewer A shows (this case is about the look).
        AvManager* engine = f.manager->GetAvManager();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (engine->GetPrimaryTimeline() != timeline)
                    engine->DecodeTimeline(timeline, 0);
                return list->GetTimeline() == timeline;
            }(),
            15000);
        QCOMPARE(list->count(), 4);
        const Clip* second = timeline->GetMasterTrack()->GetClip(1);
        f.manager->GetAvManager()->SetPlaybackTime(second->GetStartTime() + 1);
        QTRY_COMPARE(overview->GetHighlightedRow(), 1);

        // A media file dragged over the upper half of the fourth row.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")))});
        const QRect fourth = list->visualItemRect(list->item(3));
        const QPoint over(fourth.center().x(), fourth.top() + fourth.height() / 4);
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(over, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(list->GetDropRow(), 3);
        list->viewport()->repaint();

        const QImage shot = view.grab().toImage();
        QVERIFY(shot.save(ShotPath(QStringLiteral("lmv-clip-list.png"))));
        const QPoint origin = list->viewport()->mapTo(&view, QPoint(0, 0));
        const QRect redRow = list->visualItemRect(list->item(2)).translated(origin);
        QVERIFY(CountPixels(shot, redRow, IsRed) > 5);
        const QRect currentRow = list->visualItemRect(list->item(1)).translated(origin);
        QVERIFY(CountPixels(shot, currentRow, IsRed) == 0);
        QVERIFY(CountPixels(shot, currentRow, IsLight) > 5);
        // The line runs along the fourth row's top.
        const QRect line = QRect(0, fourth.top(), list->viewport()->width(), 1).translated(origin);
        QVERIFY(CountPixels(shot, line, IsLight) > line.width() / 2);
        QDragLeaveEvent leave;
        QApplication::sendEvent(list->viewport(), &leave);
        f.manager->GetAvManager()->SetPlaybackTime(0);
    }
};

QTEST_MAIN(TestSideBarScreens)
#include "tst_sidebarscreens.moc"
