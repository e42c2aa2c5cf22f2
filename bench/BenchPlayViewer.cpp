/*
 * Puts a viewer on the display, either a bare widget on its own project manager or the one inside
 * the main window, and tallies which played pictures reach the screen. Frame numbers handed out
 * queue up in play order; each finished paint removes the frame it shows and counts the queued
 * ones it overtook as unpainted. The tallies add up until they are collected, which also clears
 * them. Paint signals and callers share this state without a lock.
 */
#include "BenchPlayViewer.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/mainwindow/LumivaneX.h"
#include "ui/mainwindow/MonitorPanel.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/SoftwareViewer.h"
#include "ui/viewer/ViewerBase.h"
#include "ui/viewer/ViewerWidget.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>

BenchViewer::BenchViewer(QSize size, bool forward)
    : manager(std::make_unique<ProjectManager>()), forward(forward)
{
    settings::hardwareRenderingEnabled = true;
    ownViewer = std::make_unique<ViewerWidget>(manager.get(), nullptr, nullptr, nullptr);
    viewer = ownViewer.get();
    viewer->resize(size);
    viewer->show();
    // Comes after the viewer pointer is set, because the signal to connect depends on which
    // renderer that viewer holds.
    CountPaints();
}

BenchViewer::BenchViewer(bool forward, bool hardware) : forward(forward)
{
    settings::hardwareRenderingEnabled = hardware;
    settings::clientApiPortEnabled = false;
    settings::autoPlayEnabled = false;
    window = std::make_unique<LumivaneX>(QStringList{});
    window->show();
    viewer = window->GetMonitorPanel()->Viewer();
    CountPaints();
}

BenchViewer::~BenchViewer()
{
    // The widget was given a raw pointer to the manager, so it goes first; the manager is
    // destroyed with the members afterwards.
    ownViewer.reset();
    window.reset();
}

void BenchViewer::CountPaints()
{
    if (OpenGLViewer* gl = viewer->GetOpenGLViewer())
        QObject::connect(gl, &OpenGLViewer::PaintingFinished, [this] { OnPaintingFinished(); });
    else if (auto* software = qobject_cast<SoftwareViewer*>(viewer->GetRendererWidget()))
        QObject::connect(software, &SoftwareViewer::PaintingFinished, [this] { OnPaintingFinished(); });
}

AvManager* BenchViewer::Engine() const
{
    // The window constructor leaves the manager member null, so the engine must then come from the
    // window's own project.
    return window ? window->GetProjectManager()->GetAvManager() : manager->GetAvManager();
}

void BenchViewer::PrintSurface() const
{
    OpenGLViewer* gl = viewer->GetOpenGLViewer();
    QString rendererName = QStringLiteral("unknown");
    if (gl && gl->context()) {
        // glGetString needs a current context; without one the name stays "unknown".
        gl->makeCurrent();
        const auto* name = gl->context()->functions()->glGetString(GL_RENDERER);
        if (name)
            rendererName = QString::fromLatin1(reinterpret_cast<const char*>(name));
        gl->doneCurrent();
    }
    const QSurfaceFormat format = gl ? gl->format() : QSurfaceFormat();
    std::printf("renderer=\"%s\" samples=%d swap_interval=%d viewer=%dx%d\n", qPrintable(rendererName),
                format.samples(), format.swapInterval(), viewer->width(), viewer->height());
    std::fflush(stdout);
}

void BenchViewer::HandedOut(const VideoFramePtr& frame)
{
    const int f = frame->frame;
    if (f == lastPainted)
        return; // already on screen (shown early as a neighbour)
    waiting.push_back(f);
}

void BenchViewer::OnPaintingFinished()
{
    const ViewportOutput* output = viewer->GetRenderer()->ViewportOutputAt(0);
    if (!output || !output->frame || output->frame->isEmpty)
        return;
    const int f = output->frame->frame;
    // A repaint of the same picture counts once only.
    if (f == lastPainted)
        return;
    lastPainted = f;
    ++painted;
    // Everything handed out before this picture in play order was passed over.
    while (!waiting.empty()) {
        const int w = waiting.front();
        // Playing forwards with 10, 11, 12 waiting, a paint of 12 counts 10 and 11 as unpainted
        // and removes 12 as shown. With 13 at the front the loop stops at once, since that picture
        // may still be painted.
        const bool before = forward ? w < f : w > f;
        if (w == f) {
            waiting.pop_front();
            break;
        }
        if (!before)
            break;
        ++unpainted;
        waiting.pop_front();
    }
}

void BenchViewer::TakeCounts(int* paintedCount, int* unpaintedCount)
{
    *paintedCount = painted;
    *unpaintedCount = unpainted;
    // The queue is kept, so a picture handed out in one interval can be counted in the next.
    painted = unpainted = 0;
}
