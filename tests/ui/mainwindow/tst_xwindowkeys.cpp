// lmv-test-needs: display media
// The edition window on the display with a movie in viewer A: the undo and
// redo keys follow the annotation bars (strokes while they show, project
// edits while hidden, the annotation actions without project undo, and the
// bars shown at launch), and a screen grab of the window with the
// annotation bars and the "Command List" window (saved to
// LMV_TEST_SCREENSHOTS when set).
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/ViewerWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QUndoStack>
#include <QUndoView>
#include <QtTest>

#include <memory>

class TestXWindowKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LumivaneX> window;
    MonitorPanel* panel = nullptr;
    ProjectManager* manager = nullptr;

    void Open()
    {
        window = std::make_unique<LumivaneX>(QStringList{testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"))});
        window->resize(960, 640);
        panel = window->GetMonitorPanel();
        manager = window->GetProjectManager();
        QTRY_VERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(manager->GetAvManager()->HasPrimaryTimelineClips(), 20000);
        QTRY_COMPARE(panel->GlobalTimeControl()->GetCurrentFrame(), 0);
    }

    // A pencil stroke across the picture (the input thread samples the
    // pointer, so the cursor moves with the events).
    void DrawStroke()
    {
        ViewerWidget* viewer = panel->Viewer();
        const QPoint from(viewer->width() / 3, viewer->height() / 2);
        const auto send = [viewer](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QCursor::setPos(viewer->mapToGlobal(p));
            QMouseEvent event(type, QPointF(p), viewer->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(viewer, &event);
        };
        const int before = Strokes();
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 20; ++i) {
            send(QEvent::MouseMove, from + QPoint(i * 8, i * 3), Qt::NoButton, Qt::LeftButton);
            QTest::qWait(5);
        }
        send(QEvent::MouseButtonRelease, from + QPoint(160, 60), Qt::LeftButton, Qt::NoButton);
        QTRY_COMPARE(Strokes(), before + 1);
    }

    int Strokes() const
    {
        const Timeline* timeline = manager->GetAvManager()->GetPrimaryTimeline();
        const FrameBookmark* record = timeline ? timeline->GetFrameBookmark(0) : nullptr;
        return record ? int(record->strokes.size()) : 0;
    }

    void PressUndo() { QTest::keySequence(window.get(), QKeySequence(QKeySequence::Undo)); }

private slots:
    void initTestCase()
    {
        settings::clientApiPortEnabled = false;
        settings::autoPlayEnabled = false;
        settings::hardwareRenderingEnabled = false;
    }

    void init()
    {
        // The annotation bars show at launch.
        settings::annotationToolsVisible = true;
        settings::hideAnnotationToolbarOnLaunch = false;
        settings::projectUndoEnabled = true;
    }

    void cleanup() { window.reset(); }

    // Bars shown from launch on: the key undoes the stroke and leaves the
    // project's last edit; bars hidden: it undoes the project's edit.
    void undoFollowsTheBars()
    {
        Open();
        QVERIFY(panel->AnnotationDrawingEnabled());
        panel->Viewer()->SetAnnotationVisiblity(AnnotationVisibility::On);
        DrawStroke();
        manager->AddFolder(QStringLiteral("edit"), manager->GetProjectFolderId(), {});
        QUndoStack* project = manager->GetUndoStack();
        const int edits = project->index();

        PressUndo();
        QTRY_COMPARE(Strokes(), 0);
        QCOMPARE(project->index(), edits);

        QTest::keySequence(window.get(), QKeySequence(QKeySequence::Redo));
        QTRY_COMPARE(Strokes(), 1);
        QCOMPARE(project->index(), edits);

        panel->SetAnnotationToolbarVisible(false);
        PressUndo();
        QTRY_COMPARE(project->index(), edits - 1);
        QCOMPARE(Strokes(), 1);
    }

    // Without project undo the keys have nowhere else to go: they stay on
    // the annotation actions with the bars hidden.
    void withoutProjectUndoKeysStay()
    {
        settings::projectUndoEnabled = false;
        Open();
        QAction* undoActive = window->GetAction(ActionId::UndoActive);
        QCOMPARE(undoActive->shortcut(), QKeySequence(QKeySequence::Undo));
        QVERIFY(window->GetAction(ActionId::ProjectUndo)->shortcut().isEmpty());
        panel->SetAnnotationToolbarVisible(false);
        QCOMPARE(undoActive->shortcut(), QKeySequence(QKeySequence::Undo));
        QSignalSpy undone(undoActive, &QAction::triggered);
        PressUndo();
        QTRY_COMPARE(undone.count(), 1);
    }

    // The window with the annotation bars beside the picture and the
    // project's "Command List" open over it.
    void screenWithCommandList()
    {
        Open();
        manager->AddFolder(QStringLiteral("Shots"), manager->GetProjectFolderId(), {});
        manager->AddFolder(QStringLiteral("Review"), manager->GetProjectFolderId(), {});
        window->GetAction(ActionId::RecentCommands)->trigger();
        auto* view = window->findChild<QUndoView*>();
        QVERIFY(view);
        QWidget* commands = view->window();
        QVERIFY(QTest::qWaitForWindowExposed(commands));
        QCOMPARE(commands->windowTitle(), QStringLiteral("Command List"));
        QVERIFY(view->model()->rowCount() >= 3); // the clean state and the edits
        commands->move(window->geometry().topLeft() + QPoint(window->width() - 260, 120));
        commands->resize(240, 220);
        QVERIFY(panel->AnnotationDrawingEnabled());
        const QByteArray dir = qgetenv("LMV_TEST_SCREENSHOTS");
        if (dir.isEmpty())
            return;
        QTRY_VERIFY(commands->pos().x() > window->geometry().left());
        // The movie's first picture is on screen (colour bars, none black).
        ViewerWidget* viewer = panel->Viewer();
        QTRY_VERIFY_WITH_TIMEOUT(
            qGray(viewer->grab().toImage().pixel(viewer->width() / 3, viewer->height() / 2)) > 20, 10000);
        commands->repaint();
        window->repaint();
        const QRect area = window->frameGeometry();
        QGuiApplication::primaryScreen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .save(QString::fromLocal8Bit(dir) + QStringLiteral("/xwindow-command-list.png"));
    }
};

QTEST_MAIN(TestXWindowKeys)
#include "tst_xwindowkeys.moc"
