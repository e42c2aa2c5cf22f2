#pragma once

#include "engine/ExportProperties.h"

#include <QRect>
#include <QSize>

#include <memory>

// The export the monitor panel runs, from the copied request to its end:
// the record the engine's tasks and the capture work on, what the window
// looked like before a capture changed it, and where the run stands.
//
// Owned by the monitor panel; GUI thread only. The record itself is shared
// with the engine's export threads as ExportProperties describes.
class ExportRunState
{
public:
    // The running export's record; null when idle.
    ExportProperties* Record() const { return record.get(); }
    bool IsActive() const { return record != nullptr; }
    // Copies the request as the running export.
    ExportProperties* Start(const ExportProperties& request)
    {
        record = std::make_unique<ExportProperties>(request);
        windowSaved = false;
        return record.get();
    }
    // Forgets the record (the run has ended).
    void Finish() { record.reset(); }

    // The window as BeginExportProcess found it; restored at the end when
    // windowSaved is set (only with the export dialog made and a window).
    bool windowSaved = false;
    QRect windowGeometry;
    QSize viewerSize{-1, -1};
    bool globalTimeControlVisible = false;
    bool rangeTimeControlVisible = false;
    bool playbackControlsVisible = false;
    bool viewerControlsVisible = false;
    bool annotationDrawingEnabled = false;

    // True while a viewer capture renders frames (it processes events).
    bool capturing = false;
    // A close of the window arrived while the export ran: it is taken up
    // again once the export has ended.
    bool closePending = false;

private:
    std::unique_ptr<ExportProperties> record;
};
