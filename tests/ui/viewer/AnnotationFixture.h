#pragma once

// An annotations overlay over a hand-made timeline for the annotation tests:
// the overlay's viewport decodes that timeline, records are added by
// timeline frame, and strokes are built in stroke units (image widths from
// the image centre).

#include "app/Settings.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/viewer/AnnotationsOverlay.h"

#include "../../timeline/TimelineFixture.h"

#include <QPainter>
#include <QtTest>

#include <memory>

namespace fixture {

// The overlay with its viewport's decoding timeline given by the test
// instead of a running engine.
class TestOverlay : public AnnotationsOverlay
{
public:
    explicit TestOverlay(QWidget* parent = nullptr)
        : AnnotationsOverlay(nullptr, 0, parent)
    {
    }
    Timeline* decoding = nullptr;

protected:
    Timeline* GetDecodingTimeline() const override { return decoding; }
};

inline AnnotationStroke Line(QPointF a, QPointF b, float size = 10.0f, QColor color = Qt::white, int type = 0)
{
    AnnotationStroke stroke;
    stroke.type = type;
    stroke.size = size;
    stroke.color = color;
    stroke.path.moveTo(a);
    stroke.path.lineTo(b);
    return stroke;
}

// One 25 fps clip of 100 frames, the overlay on it, and records.
struct AnnotationScene
{
    SourcePool pool;
    std::unique_ptr<Timeline> timeline = pool.MakeTimeline({{25.0, 100}});
    TestOverlay overlay;

    AnnotationScene()
    {
        overlay.decoding = timeline.get();
        overlay.SetPrimaryTimeline(timeline.get());
        overlay.SetBackgroundAnnotation(timeline->GetBackgroundAnnotation());
        // The project manager's part: a new record at once.
        QObject::connect(&overlay, &AnnotationsOverlay::InsertFrameBookmarkRequested, &overlay,
                         [](Timeline* t, int frame) { t->AddFrameBookmark(frame); });
    }

    FrameBookmark* Record(int frame, QList<AnnotationStroke> strokes = {})
    {
        timeline->AddFrameBookmark(frame);
        FrameBookmark* record = timeline->GetFrameBookmark(frame);
        if (record)
            record->strokes = strokes;
        return record;
    }

    FrameBookmark* FrameRecord(int frame) const { return timeline->GetFrameBookmark(frame); }

    void GoTo(int frame)
    {
        timeline->SetPlaybackFrame(frame);
        overlay.UpdateForegroundBookmark();
    }

    // Software renderer: a visible overlay painting itself.
    bool ShowSoftware(int width, int height)
    {
        settings::hardwareRenderingEnabled = false;
        overlay.resize(width, height);
        overlay.show();
        if (!QTest::qWaitForWindowExposed(&overlay))
            return false;
        overlay.OnViewportImageDisplaySizeChanged(width, height, 0);
        return true;
    }

    // OpenGL renderer: the overlay stays hidden and asks for repaints.
    void UseOpenGl(int width, int height)
    {
        settings::hardwareRenderingEnabled = true;
        overlay.resize(width, height);
        overlay.SetAnnotationsVisible(true);
        overlay.SetImageGeometry(width, height, 0);
        overlay.OnViewportImageDisplaySizeChanged(width, height, 0);
    }

    // What Paint composes onto a transparent image of the overlay's size.
    QImage Composite()
    {
        QImage image(overlay.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        overlay.Paint(&painter);
        return image;
    }
};

} // namespace fixture
