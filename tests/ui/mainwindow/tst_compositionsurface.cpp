// lmv-test-needs: display media
// The window's composition surface: made without samples while the default
// surface format and the viewer keep theirs, also across a window that is
// made again (always on top), and the viewer still draws its picture.
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/CompositionSurface.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/ViewerWidget.h"

#include "../viewer/GlViewerTest.h"
#include "MainWindowFixture.h"
#include "TestSupport.h"

#include <QMainWindow>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>
#include <QtTest>

#include <algorithm>

namespace {

class RedWidget : public QOpenGLWidget, protected QOpenGLFunctions
{
protected:
    void initializeGL() override { initializeOpenGLFunctions(); }
    void paintGL() override
    {
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

bool IsRed(const QColor& c) { return c.red() > 180 && c.green() < 60 && c.blue() < 60; }

int RedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            n += IsRed(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// The samples of what the viewer draws into (its own framebuffer), and the
// most the context offers: a driver gives at most that for the 10 asked.
int GlInteger(QOpenGLWidget* widget, GLenum name, bool bindWidgetTarget)
{
    if (!widget->context())
        return -1;
    widget->makeCurrent();
    QOpenGLFunctions* gl = widget->context()->functions();
    if (bindWidgetTarget)
        gl->glBindFramebuffer(GL_FRAMEBUFFER, widget->defaultFramebufferObject());
    GLint value = -1;
    gl->glGetIntegerv(name, &value);
    widget->doneCurrent();
    return value;
}

int ViewerSamples(QOpenGLWidget* viewer) { return GlInteger(viewer, GL_SAMPLES, true); }
int MaxSamples(QOpenGLWidget* viewer) { return std::min(GlInteger(viewer, GL_MAX_SAMPLES, false), 10); }

} // namespace

class TestCompositionSurface : public QObject
{
    Q_OBJECT

    QSurfaceFormat programFormat;

private slots:
    void initTestCase()
    {
        mainwindowtest::UseTestSettings();
        viewertest::SetProgramSurfaceFormat();
        programFormat = QSurfaceFormat::defaultFormat();
    }

    // A plain window with an OpenGL widget: its native window asks for no
    // samples and keeps the rest of the default format; the default format
    // and the widget keep their samples; the widget's picture reaches the
    // screen. Child widgets and windows already made are left alone.
    void windowWithoutSamples()
    {
        QMainWindow window;
        auto* gl = new RedWidget;
        window.setCentralWidget(gl);
        window.resize(320, 240);

        CreateCompositionSurface(gl); // a child: nothing
        QVERIFY(!window.windowHandle());
        CreateCompositionSurface(&window);
        QWindow* handle = window.windowHandle();
        QVERIFY(handle);
        QCOMPARE(handle->requestedFormat().samples(), 0);
        QCOMPARE(handle->requestedFormat().stencilBufferSize(), 8);
        QCOMPARE(handle->requestedFormat().majorVersion(), 3);
        QCOMPARE(QSurfaceFormat::defaultFormat(), programFormat);
        QCOMPARE(gl->format().samples(), 10);

        CreateCompositionSurface(&window); // already made: the same window
        QCOMPARE(window.windowHandle(), handle);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 20000));
        // The whole screen (this test's window is the only one on it): a
        // grab by window id comes back empty now and then.
        QTRY_VERIFY_WITH_TIMEOUT(RedPixels(window.screen()->grabWindow(0).toImage()) > 1000, 20000);
        QCOMPARE(window.windowHandle(), handle);
    }

    // The player's window with the OpenGL viewer, as at a launch; and again
    // after always-on-top, which may make the native window anew.
    void playerWindow()
    {
        settings::hardwareRenderingEnabled = true;
        LumivaneX window({testsupport::MediaPath(QStringLiteral("h264_gop24.mp4"))});
        window.resize(960, 640);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(&window, 20000));
        OpenGLViewer* viewer = window.GetMonitorPanel()->Viewer()->GetOpenGLViewer();
        QVERIFY(viewer);
        QTRY_VERIFY_WITH_TIMEOUT(viewer->IsGlReady(), 20000);
        QCOMPARE(window.windowHandle()->requestedFormat().samples(), 0);
        QCOMPARE(ViewerSamples(viewer), MaxSamples(viewer));
        QVERIFY(ViewerSamples(viewer) > 1);
        QCOMPARE(QSurfaceFormat::defaultFormat(), programFormat);
        AvManager* engine = window.GetProjectManager()->GetAvManager();
        QTRY_VERIFY_WITH_TIMEOUT(engine->HasPrimaryTimelineClips(), 20000);
        // The whole screen: a window made again is not found by its id.
        const auto grab = [&] { return window.screen()->grabWindow(0).toImage(); };
        QTRY_VERIFY_WITH_TIMEOUT(RedPixels(grab()) > 100, 20000); // the movie's bars

        window.SetAlwaysOnTopEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(&window, 20000));
        QCOMPARE(window.windowHandle()->requestedFormat().samples(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(RedPixels(grab()) > 100, 20000);
        window.SetAlwaysOnTopEnabled(false);
        settings::alwaysOnTopEnabled = false;
        settings::hardwareRenderingEnabled = false;
    }
};

QTEST_MAIN(TestCompositionSurface)
#include "tst_compositionsurface.moc"
