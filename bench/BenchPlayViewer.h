#pragma once

// play --viewer: a real ViewerWidget on the display, built on the project
// manager whose engine plays the file in output 0, and the count of what
// reaches the screen. Painted: a PaintingFinished showing a new picture in
// viewport 0. Unpainted: a picture handed out for output 0 that was passed
// over (a later picture was painted) without being on screen at any
// PaintingFinished. GUI thread only.

#include "media/VideoFrame.h"

#include <QSize>

#include <deque>
#include <memory>

class AvManager;
class LumivaneX;
class ProjectManager;
class ViewerWidget;

class BenchViewer
{
public:
    BenchViewer(QSize size, bool forward);
    // The real main window at its default size, with the OpenGL (hardware)
    // or the software renderer; its engine plays.
    BenchViewer(bool forward, bool hardware);
    ~BenchViewer();

    AvManager* Engine() const;
    // Renderer string, samples, swap interval and viewer size, once shown.
    void PrintSurface() const;
    // A picture handed out for output 0 (call for every non-empty one).
    void HandedOut(const VideoFramePtr& frame);
    // Counts since the last call.
    void TakeCounts(int* painted, int* unpainted);

private:
    void OnPaintingFinished();
    void CountPaints();

    std::unique_ptr<ProjectManager> manager;
    std::unique_ptr<ViewerWidget> ownViewer;
    std::unique_ptr<LumivaneX> window;
    ViewerWidget* viewer = nullptr;
    bool forward;
    std::deque<int> waiting; // handed-out frame numbers not painted yet, in play order
    int lastPainted = -1;
    int painted = 0;
    int unpainted = 0;
};
