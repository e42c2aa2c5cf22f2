// Screenshots under a real display: the project tree with a red (broken)
// row, viewer letters and the default mark, the drop line and the drop
// outline; the project settings dialog. Written to $LMV_SCREENSHOT_DIR (or
// the temporary folder) for a look, and checked on a few pixels.
// lmv-test-needs: display media
#include "../../project/ManagerFixture.h"

#include "project/TimelineItem.h"
#include "ui/controls/UiGlobals.h"
#include "ui/sidebar/ProjectPanel.h"
#include "ui/sidebar/ProjectSettingsDialog.h"
#include "ui/sidebar/ProjectTreeWidget.h"
#include "ui/sidebar/ProjectTreeWidgetItem.h"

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

} // namespace

class TestSideBarScreens : public QObject
{
    Q_OBJECT

    fixture::ManagerFixture f;

private slots:
    void initTestCase() { f.Build(); }
    void cleanupTestCase() { f.TearDown(); }

    void projectTree()
    {
        const fixture::Watchdog watchdog;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.mp4"));
        QVERIFY(QFile::copy(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")), path));
        f.manager->ImportFiles({path}, QUuid(), -1, -2, 0, false, QUuid(), -1, false);
        QUuid broken;
        for (const TimelineItem* item : f.project->GetSourceItems())
            if (item->GetSource()->GetAbsolutePath() == path)
                broken = item->GetId();
        QVERIFY(QFile::remove(path));
        f.manager->ReloadSource(broken);
        QTRY_VERIFY(f.manager->FindTimelineItem(broken)->HasError());
        f.manager->SetDefaultTimeline(f.timeline1);
        f.manager->OpenTimelineInViewer(f.timeline2, 1);

        ProjectPanel panel(f.manager.get());
        panel.setStyleSheet(QStringLiteral("background: rgb(40, 40, 40); color: rgb(220, 220, 220);"));
        panel.resize(300, 420);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        ProjectTreeWidget* tree = panel.GetTreeWidget();
        const TimelineItem* brokenItem = f.manager->FindTimelineItem(broken);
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
};

QTEST_MAIN(TestSideBarScreens)
#include "tst_sidebarscreens.moc"
