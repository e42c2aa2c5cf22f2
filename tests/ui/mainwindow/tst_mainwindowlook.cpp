// lmv-test-needs: display media
// A screenshot of the main window on a real display: the menu bar, the side
// bar on the left and the notes on the right around the movie, on the dark
// palette. Written to $LMV_SCREENSHOT_DIR (or the temporary folder) for a
// look, and checked on a few pixels.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/ViewerWidget.h"

#include "MainWindowFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QDockWidget>
#include <QMenuBar>
#include <QScreen>
#include <QtTest>

namespace {

// Close to the window colour of the dark palette (45, 45, 48).
bool IsPanelGrey(const QColor& c)
{
    return std::abs(c.red() - 45) < 12 && std::abs(c.green() - 45) < 12 && std::abs(c.blue() - 48) < 12;
}

bool IsRed(const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }

// Share of the rectangle's pixels that match.
double Share(const QImage& image, const QRect& rect, bool (*match)(const QColor&))
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return double(n) / double(rect.width() * rect.height());
}

} // namespace

class TestMainWindowLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        mainwindowtest::UseTestSettings();
        settings::notesVisible = true;
    }

    void windowWithBothDocks()
    {
        LumivaneX window({testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"))});
        window.resize(1280, 720);
        QTRY_VERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        AvManager* engine = window.GetProjectManager()->GetAvManager();
        QTRY_VERIFY_WITH_TIMEOUT(engine->HasPrimaryTimelineClips(), 20000);
        const auto grab = [&] { return window.screen()->grabWindow(window.winId()).toImage(); };
        QImage shot;
        // The movie's bars in the viewer: a saturated red among them.
        QTRY_VERIFY_WITH_TIMEOUT(Share((shot = grab()), shot.rect(), IsRed) > 0.02, 20000);
        const qreal ratio = shot.devicePixelRatio();
        const auto toShot = [&](QWidget* widget) {
            const QRect r(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            return QRect((r.topLeft() * ratio), (r.size() * ratio));
        };

        QMenuBar* bar = window.menuBar();
        QVERIFY(bar->isVisible());
        QDockWidget* side = window.GetSideBarDock();
        QDockWidget* notes = window.GetNotesDock();
        QVERIFY(side->isVisible() && notes->isVisible());
        QVERIFY(side->geometry().right() < window.GetMonitorPanel()->mapTo(&window, QPoint(0, 0)).x() + 1);
        QVERIFY(notes->geometry().left() >= window.GetMonitorPanel()->mapTo(&window, QPoint(0, 0)).x()
                                                + window.GetMonitorPanel()->width() - 1);

        // The right end of the menu bar (past the titles) and the empty
        // notes dock carry the dark panel colour.
        const QRect barRect = toShot(bar);
        const QRect barEnd(barRect.right() - 60, barRect.top() + 2, 50, barRect.height() - 4);
        const QRect notesRect = toShot(notes);
        const QRect notesTop(notesRect.left() + 10, notesRect.top() + 2, notesRect.width() - 20, 12);
        // Grabbed again until the strips' last repaint has landed (bounded),
        // then each part checked on that one picture.
        const auto settled = [&] {
            shot = grab();
            return Share(shot, barEnd, IsPanelGrey) > 0.9 && Share(shot, notesTop, IsPanelGrey) > 0.5;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);
        QVERIFY(shot.save(testsupport::ScreenshotPath(QStringLiteral("lmv-main-window.png"))));
        QVERIFY(Share(shot, barEnd, IsPanelGrey) > 0.9);
        QVERIFY(Share(shot, notesTop, IsPanelGrey) > 0.5);
        QVERIFY(Share(shot, toShot(window.GetMonitorPanel()->Viewer()), IsRed) > 0.02);
    }
};

QTEST_MAIN(TestMainWindowLook)
#include "tst_mainwindowlook.moc"
