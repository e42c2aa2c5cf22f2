#pragma once

#include "ui/controls/ViewerTypes.h"
#include "ui/viewer/InViewerPainters.h"
#include "ui/viewer/ViewportLabel.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QWidget>

class AvManager;
class QPainter;
class Source;
class Timeline;

// The layer drawn over the viewer picture: the composition guides (one
// built-in drawable or the custom overlay), the A/B wipe line with its handle
// and snap guides, the heads-up display, the media information box, the
// viewport labels shown while something is dragged over the viewer, and the
// eyedropper loupe.
//
// With the software renderer it is a visible child of the viewer and paints
// itself; with the OpenGL renderer it stays hidden and the renderer calls
// Paint with its own painter. Every state change therefore ends in DoUpdate:
// update() when visible, UpdateRequested otherwise.
//
// State and the media information: ViewerOverlay.cpp; the wipe:
// ViewerOverlayWipe.cpp; the painters: ViewerOverlayPaint.cpp.
// Lives on the GUI thread; every field is GUI-thread only. The guides draw
// UiGlobals::activeOverlayComposition, which this class rebuilds.
class ViewerOverlay : public QWidget, public InViewerOverlay
{
    Q_OBJECT

public:
    // engine is borrowed and may be null (no media information, no HUD).
    explicit ViewerOverlay(AvManager* engine, QWidget* parent = nullptr);

    void SetPrimaryTimeline(Timeline* timeline);
    // The renderer's geometry: overlay width and height, the height of the
    // image area between the in-viewer time bars, and where that area starts.
    void SetImageDisplayGeometry(int width, int height, int availableHeight, int top) override;

    // ---- composition ----
    void SetOverlayDrawable(ViewerOverlayDrawable drawable);
    void ToggleOverlay();
    ViewerOverlayDrawable GetOverlayDrawable() const;
    void SetSafeAreaEnabled(bool enabled);
    void SetGridEnabled(bool enabled);
    void SetCenterEnabled(bool enabled);
    void SetPhiGridEnabled(bool enabled);
    void SetDynamicSymmetryEnabled(bool enabled);
    void SetImageOverlayEnabled(bool enabled);
    void SetCustomOverlayEnabled(bool enabled);
    bool IsSafeAreaEnabled() const { return safeAreaEnabled; }
    bool IsGridEnabled() const { return gridEnabled; }
    bool IsCenterEnabled() const { return centerEnabled; }
    bool IsPhiGridEnabled() const { return phiGridEnabled; }
    bool IsDynamicSymmetryEnabled() const { return dynamicSymmetryEnabled; }
    bool IsImageOverlayEnabled() const { return imageOverlayEnabled; }
    bool IsCustomOverlayEnabled() const { return customOverlayEnabled; }
    // Drops the cached overlay image and rebuilds the active composition.
    void ReloadOverlayImage();
    void RefreshComposition(bool reloadImage);
    // Only while the custom overlay is shown.
    void UpdateCustomOverlay(bool resetImage);

    // ---- media information, labels, eyedropper ----
    void SetMediaInfoVisible(bool visible);
    bool IsMediaInfoVisible() const { return mediaInfoVisible; }
    void SetViewportLabel(int index, QRect rect, const QString& text, bool firstHint, bool secondHint,
                          const QString& secondText);
    void ClearViewportLabels();
    const QList<ViewportLabel>& GetViewportLabels() const { return labels; }
    void SetEyeDropperEnabled(bool enabled);
    bool IsEyeDropperEnabled() const { return eyeDropperEnabled; }
    void SetEyeDropperPosition(QPoint position);
    void SetEyeDropperColor(const QColor& color) { eyeDropperColor = color; }
    QColor EyeDropperColor() const { return eyeDropperColor; }

    // ---- wipe (ViewerOverlayWipe.cpp) ----
    void SetWipeEnabled(bool enabled);
    bool IsWipeEnabled() const { return wipeEnabled; }
    void ResetWipe();
    void SetWipePosition(QPointF position, bool snap);
    void SetWipeAngle(double degrees, bool snap);
    void RotateWipeTowards(QPointF point, bool snap);
    QPointF WipePosition() const { return wipePosition; }
    QPointF WipeRelativePosition() const { return wipeRelativePosition; }
    double WipeAngle() const { return wipeAngle; }
    QLineF WipeLine() const { return wipeLine; }
    QPolygonF WipeMask() const { return wipeMask; }
    void SetWipeDragging(bool dragging);
    void SetWipeRotating(bool rotating);
    bool WipeHandleHit(QPointF point) const;
    bool WipeLineHit(QPointF point) const;
    bool IsWipeXSnapped() const { return wipeXSnapped; }
    bool IsWipeYSnapped() const { return wipeYSnapped; }
    bool IsWipeAngleSnapped90() const { return wipeAngleSnapped90; }
    bool IsWipeAngleSnapped0() const { return wipeAngleSnapped0; }

    // ---- pan and zoom (for the wipe mask and the guides) ----
    void SetZoom(float value);
    void SetVerticalPan(float pan);
    void SetPanOffsets(QPoint maskOffset, QPoint guideOffset);

    // Draws everything (ViewerOverlayPaint.cpp).
    void Paint(QPainter* painter) override;

    // The media information texts, in the box's row order.
    QStringList GetMediaInfoTexts() const;
    // The heads-up display's lines as they would be drawn now (empty: none).
    QString BuildHudText() const;

signals:
    void OverlayDrawableChanged(ViewerOverlayDrawable drawable);
    void WipeMaskChanged(QPolygonF polygon);
    void WipePositionChanged(QPointF pos);
    void EyeDropperEnabledChanged(bool enabled);
    void EyeDropperColorUpdateRequired(QPoint point);
    void UpdateRequested();

public slots:
    void SetImageDisplayResolution(float width, float height, int viewportIndex);
    void DoUpdate();
    void UpdateMediaInfo();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The overlay image as last loaded, keyed by its path, so a path that
    // fails to load is tried once until the image is reset.
    struct OverlayImageCache
    {
        QString path;
        bool failed = false;
        QImage source;
        QImage scaled;
        float scale = -1.0f; // -1: none
    };

    void ApplyComposition(const QString& path);
    void SetDrawableFlag(ViewerOverlayDrawable drawable, bool enabled);
    void UpdateWipeMask();
    void UpdateMouseTracking();
    Source* PrimarySource() const;
    bool PrimaryTimelineHasClips() const;

    // Painters (ViewerOverlayPaint.cpp).
    void DrawImageOverlay(QPainter* painter, int left, int top);
    void DrawSafeAreas(QPainter* painter);
    void DrawGrid(QPainter* painter, int left, int top);
    void DrawCenter(QPainter* painter);
    void DrawPhiGrid(QPainter* painter, int left, int top);
    void DrawDynamicSymmetry(QPainter* painter, int left, int top);
    void DrawBorder(QPainter* painter, int left, int top);
    void DrawWipeHandle(QPainter* painter);
    void DrawViewportLabels(QPainter* painter);
    void DrawHud(QPainter* painter);
    void DrawMediaInfo(QPainter* painter);
    void DrawEyeDropper(QPainter* painter);

    QPointer<AvManager> engine;
    QPointer<Timeline> primaryTimeline;

    QRect imageArea;          // invalid until the first geometry
    int displayWidth = 0;     // viewport 0's image on screen, zoom included
    int displayHeight = 0;

    bool eyeDropperEnabled = false;
    QPoint eyeDropperPosition;
    QColor eyeDropperColor;

    bool wipeEnabled = false;
    QPointF wipePosition;
    QPointF wipeRelativePosition = QPointF(0.5, 0.5);
    double wipeAngle = 0.0;
    QLineF wipeLine;
    QPointF wipeRotateHandle;
    QPolygonF wipeMask;
    bool wipeDragging = false;
    bool wipeRotating = false;
    bool wipeXSnapped = false;
    bool wipeYSnapped = false;
    bool wipeAngleSnapped90 = false; // at 90 or 270
    bool wipeAngleSnapped0 = false;  // at 0 or 180

    float zoom = 1.0f;
    int imageTop = 0;
    float verticalPan = 0.5f;
    int imageAreaHeight = 0;
    int timeBarHeight = 0;
    QPoint maskPanOffset;
    QPoint guidePanOffset;

    QList<ViewportLabel> labels;

    bool safeAreaEnabled = false;
    bool gridEnabled = false;
    bool centerEnabled = false;
    bool phiGridEnabled = false;
    bool dynamicSymmetryEnabled = false;
    bool imageOverlayEnabled = false;
    bool customOverlayEnabled = false;
    bool mediaInfoVisible = false;

    OverlayImageCache overlayImage;

    QString firstDropHint;
    QString secondDropHint;
    QString nameText;
    QString sourceText;
    QString framesText;
    QString durationText;
    QString resolutionText;
    QString outputSizeText;
    QString videoCodecText;
    QString audioCodecText;
};
