// lmv-test-needs: display media
// The real main window on the display with a movie in viewer A: bound keys
// and the strips' buttons play, step and seek, time-bar clicks seek (the
// widget with the software renderer, the bar drawn in the picture with
// OpenGL), full screen by button and back by Escape, Control reaching the
// viewer, a pencil stroke on the picture, and the paint rate of playback.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/ToolsDisplayWidget.h"
#include "ui/controls/ViewerControlsWidget.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/SoftwareViewer.h"
#include "ui/viewer/ViewerWidget.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QImage>
#include <QMenuBar>
#include <QSignalSpy>
#include <QUndoStack>
#include <QtTest>

#include <cstdlib>
#include <memory>

namespace {

// Pixels that differ clearly between two grabs of one size.
int ChangedPixels(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return -1;
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 90)
                ++count;
        }
    return count;
}

} // namespace

class TestMainWindowKeys : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<LumivaneX> window;
    MonitorPanel* panel = nullptr;
    AvManager* engine = nullptr;

    void Open(bool hardware, const QString& file = QStringLiteral("h264_gop24.mp4"))
    {
        settings::hardwareRenderingEnabled = hardware;
        window = std::make_unique<LumivaneX>(QStringList{testsupport::MediaPath(file)});
        window->resize(960, 640);
        panel = window->GetMonitorPanel();
        engine = window->GetProjectManager()->GetAvManager();
        QTRY_VERIFY(window->isVisible()); // shown by the event loop
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(engine->HasPrimaryTimelineClips(), 20000);
        QTRY_COMPARE(panel->GlobalTimeControl()->GetCurrentFrame(), 0);
        engine->Pause();
    }

    int Frame() const { return panel->GlobalTimeControl()->GetCurrentFrame(); }

    // A plain frame step is dropped while its frame is not decoded yet (so a
    // held key does not pile steps up): a step waits for the next frame.
    void StepRight()
    {
        Timeline* timeline = engine->GetPrimaryTimeline();
        QVERIFY(timeline);
        const int64_t next = timeline->FrameToTime(Frame() + 1);
        QTRY_VERIFY_WITH_TIMEOUT(timeline->IsVideoCachedAt(next), 20000);
        QTest::keyClick(window.get(), Qt::Key_Right);
    }

private slots:
    void initTestCase()
    {
        settings::clientApiPortEnabled = false;
        settings::autoPlayEnabled = false;
        settings::hideAnnotationToolbarOnLaunch = true;
    }

    void cleanup() { window.reset(); }

    void keysPlayStepAndSeek()
    {
        Open(false);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY(engine->IsPlaying());
        QTRY_VERIFY(Frame() > 2);
        QTest::keyClick(window.get(), Qt::Key_Space);
        QTRY_VERIFY(!engine->IsPlaying());
        QTest::keyClick(window.get(), Qt::Key_Home);
        QTRY_COMPARE(Frame(), 0);
        StepRight();
        QTRY_COMPARE(Frame(), 1);
        StepRight();
        QTRY_COMPARE(Frame(), 2);
        QTest::keyClick(window.get(), Qt::Key_End);
        QTRY_COMPARE(Frame(), 95);
        // The menu bar hidden, the shortcuts still work.
        window->SetMenuBarVisible(false);
        QTest::keyClick(window.get(), Qt::Key_Home);
        QTRY_COMPARE(Frame(), 0);

        FlatButton* play = panel->PlaybackControls()->GetButton(PlaybackControlWidget::PlayForwardsButton);
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_VERIFY(engine->IsPlaying() && engine->IsPlayingForward());
        QTest::mouseClick(play, Qt::LeftButton);
        QTRY_VERIFY(!engine->IsPlaying());
    }

    void timeBarClickSeeks_data()
    {
        QTest::addColumn<bool>("hardware");
        QTest::newRow("widget") << false;
        QTest::newRow("in the picture") << true;
    }

    void timeBarClickSeeks()
    {
        QFETCH(bool, hardware);
        Open(hardware);
        GlobalTimeControlWidget* bar = panel->GlobalTimeControl();
        ViewerWidget* viewer = panel->Viewer();
        if (!hardware) {
            QVERIFY(bar->isVisible());
            const int x = bar->XForFrame(60) + 1;
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(x, bar->height() / 2));
            QTRY_COMPARE(Frame(), 60);
            QTRY_COMPARE(engine->GetPrimaryTimeline()->GetPlaybackFrame(), 60);
        } else {
            QVERIFY(bar->isHidden());
            OpenGLViewer* gl = viewer->GetOpenGLViewer();
            QVERIFY(gl);
            gl->grabFramebuffer(); // a paint lays the bar out
            const int barHeight = gl->TimeControlsHeight();
            QVERIFY(barHeight > 0);
            const QPoint at(viewer->width() * 3 / 4, viewer->height() - barHeight / 4);
            QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at);
            QTRY_VERIFY(Frame() > 48);
            QTRY_COMPARE(engine->GetPrimaryTimeline()->GetPlaybackFrame(), Frame());
        }
    }

    void fullScreenByButtonAndBack()
    {
        Open(false);
        QTest::mouseClick(panel->PlaybackOptions()->fullscreenButton, Qt::LeftButton);
        QTRY_VERIFY(window->isFullScreen());
        QVERIFY(window->GetAction(ActionId::Fullscreen)->isChecked());
        QVERIFY(window->menuBar()->isHidden());
        QVERIFY(panel->ViewerControls()->isHidden());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!window->isFullScreen());
        QVERIFY(!window->GetAction(ActionId::Fullscreen)->isChecked());
        QVERIFY(!panel->ViewerControls()->isHidden());
        QVERIFY(settings::viewerControlsVisible);
    }

    // A pencil stroke drawn over the picture shows in a grab and marks the
    // project modified; Control held over the window reaches the viewer.
    void strokeAndControlKey()
    {
        Open(false);
        QTest::mouseClick(panel->ToolsDisplay()->AnnotationToolsButton(), Qt::LeftButton);
        QVERIFY(panel->AnnotationDrawingEnabled());
        ViewerWidget* viewer = panel->Viewer();
        const Qt::CursorShape drawing = viewer->cursor().shape();
        QTest::keyPress(window.get(), Qt::Key_Control);
        QVERIFY(viewer->cursor().shape() != drawing);
        QTest::keyRelease(window.get(), Qt::Key_Control);
        QCOMPARE(viewer->cursor().shape(), drawing);

        // As if just saved: the stroke is the only change.
        ProjectManager* manager = window->GetProjectManager();
        manager->GetUndoStack()->setClean();
        manager->GetProject()->MarkSaved();
        QVERIFY(manager->IsClean());
        // The pencil follows the pointer (the input thread samples it).
        viewer->SetAnnotationVisiblity(AnnotationVisibility::On);
        const QImage before = viewer->grab().toImage();
        const QPoint from(viewer->width() / 3, viewer->height() / 2);
        const auto send = [viewer](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QCursor::setPos(viewer->mapToGlobal(p));
            QMouseEvent event(type, QPointF(p), viewer->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(viewer, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 20; ++i) {
            send(QEvent::MouseMove, from + QPoint(i * 8, i * 3), Qt::NoButton, Qt::LeftButton);
            QTest::qWait(5);
        }
        send(QEvent::MouseButtonRelease, from + QPoint(160, 60), Qt::LeftButton, Qt::NoButton);
        QTRY_VERIFY(!manager->IsClean());
        QTRY_VERIFY(ChangedPixels(before, viewer->grab().toImage()) > 100);

        const QImage shot = window->grab().toImage();
        QVERIFY(!shot.isNull());
        shot.save(QDir::temp().filePath(QStringLiteral("lmv-mainwindow.png")));
    }

    // Playback paints at most one picture per movie frame it passes.
    void paintsAtMostTheMovieRate()
    {
        Open(false);
        auto* software = qobject_cast<SoftwareViewer*>(panel->Viewer()->GetRendererWidget());
        QVERIFY(software);
        QSignalSpy paints(software, &SoftwareViewer::PaintingFinished);
        engine->Play(true);
        QTRY_VERIFY_WITH_TIMEOUT(Frame() >= 48, 10000);
        engine->Pause();
        const int frames = Frame();
        QVERIFY2(paints.count() <= frames + 4, qPrintable(QStringLiteral("%1 paints for %2 frames").arg(paints.count()).arg(frames)));
        QVERIFY(paints.count() >= frames / 2);
    }
};

QTEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys.moc"
