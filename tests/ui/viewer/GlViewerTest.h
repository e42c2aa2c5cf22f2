#pragma once

// Shared by the OpenGL renderer tests: the program's surface format (3.3
// core, 10 samples, stencil 8, asked for before the application exists), a
// viewer shown 1:1 in its own window, and stand-ins for the painters the
// renderer calls after the viewport images.
#include "ui/viewer/InViewerPainters.h"
#include "ui/viewer/OpenGLViewer.h"

#include <QApplication>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTest>

#include <memory>

namespace viewertest {

inline void SetProgramSurfaceFormat()
{
    QSurfaceFormat format;
    format.setSamples(10);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
}

// A viewer of exactly the given size, shown and exposed, single layout.
inline std::unique_ptr<OpenGLViewer> ShowViewer(QSize size, InViewerOverlay* overlay = nullptr,
                                                InViewerAnnotations* annotations = nullptr,
                                                InViewerTimeBar* globalBar = nullptr,
                                                InViewerTimeBar* rangeBar = nullptr)
{
    auto viewer = std::make_unique<OpenGLViewer>(overlay, annotations, globalBar, rangeBar);
    viewer->setFixedSize(size);
    viewer->show();
    if (!QTest::qWaitForWindowExposed(viewer.get(), 5000))
        return nullptr;
    viewer->SetLayoutGrid(1, 1, 1);
    return viewer;
}

// Fills its band with one colour and records where it was told to sit.
class SolidBar : public InViewerTimeBar
{
public:
    SolidBar(int height, QColor colour) : height(height), colour(colour) {}
    int BarHeight() const override { return height; }
    void SetHwYOffset(int y) override { yOffset = y; }
    void SetHwGeometry(int w, QPoint) override { width = w; }
    void DrawInViewer(QPainter* painter) override
    {
        ++draws;
        painter->fillRect(0, 0, width, height, colour);
    }
    void MousePress(QMouseEvent*) override { ++presses; }
    void MouseRelease(QMouseEvent*) override {}
    void MouseMove(QMouseEvent*) override {}
    void SetHovered(bool h) override { hovered = h; }
    void ShowContextMenu(QPoint) override {}
    QRect RangeStartHandleRect() const override { return QRect(0, 0, 6, height); }
    QRect RangeEndHandleRect() const override { return QRect(width - 6, 0, 6, height); }

    int height;
    QColor colour;
    int yOffset = -1;
    int width = 0;
    int draws = 0;
    int presses = 0;
    bool hovered = false;
};

// Records the vertical translation it was painted with and marks a square.
class MarkOverlay : public InViewerOverlay
{
public:
    void Paint(QPainter* painter) override
    {
        ++paints;
        dy = int(painter->transform().dy());
        painter->fillRect(0, 40, 4, 4, Qt::yellow);
    }
    void SetImageDisplayGeometry(int w, int h, int imageH, int top) override
    {
        geometry = QRect(w, h, imageH, top);
    }
    int paints = 0;
    int dy = 0;
    QRect geometry; // (width, height, image height, top) packed for comparison
};

class MarkAnnotations : public InViewerAnnotations
{
public:
    void Paint(QPainter* painter) override
    {
        ++paints;
        painter->fillRect(10, 40, 4, 4, Qt::magenta);
    }
    void SetImageGeometry(int, int imageH, int top) override
    {
        imageHeight = imageH;
        imageTop = top;
    }
    int paints = 0;
    int imageHeight = 0;
    int imageTop = 0;
};

} // namespace viewertest

// QTEST_MAIN with the program's surface format set first.
#define LMV_GL_TEST_MAIN(TestObject)                                                             \
    int main(int argc, char** argv)                                                               \
    {                                                                                             \
        viewertest::SetProgramSurfaceFormat();                                                    \
        QApplication app(argc, argv);                                                             \
        TestObject tc;                                                                            \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }
