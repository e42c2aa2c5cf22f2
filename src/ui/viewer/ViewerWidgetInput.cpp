// ViewerWidget: mouse, wheel, tablet, enter/leave and resize handling, and
// the cursor. One left-button gesture operates the time bars drawn inside
// the OpenGL viewer, picks a colour, drags or turns the wipe, draws a stroke
// or scrubs, by where it starts and the viewer's modes.

#include "ui/viewer/ViewerWidget.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/PlaybackControlWidget.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/InputThreadManager.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/TextToolPopup.h"
#include "ui/viewer/ViewerBase.h"
#include "ui/viewer/ViewerOverlay.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QTabletEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// The tablet pen's state, one for the whole process (GUI thread only): the
// tool to give back after an eraser-end stroke, whether the pen is down and
// whether its press switched to the eraser.
struct TabletPenState
{
    // False until the first tablet event, which replaces the default restoreTool below with the
    // tool from the settings.
    bool initialised = false;
    AnnotationToolType restoreTool = AnnotationToolType::Pencil;
    bool penDown = false;
    bool eraserSwitched = false;
};
// Shared by all viewer widgets, unlike tabletActive and strokeActive, which each widget keeps for
// itself.
TabletPenState tabletPen;

// Compares the whole set, so Control with Shift or Alt gives false.
bool ExactlyControl(Qt::KeyboardModifiers m)
{
    return m == Qt::ControlModifier;
}

// Gives null when the point lies on no screen; the edge tests below are built on that.
QScreen* ScreenContaining(QPoint p)
{
    return QGuiApplication::screenAt(p);
}

// Where endless scrubbing moves the pointer from p at a screen edge: to the
// far side of the row of screens, or p itself when p is at no edge.
QPoint WrappedScrubPosition(QPoint p)
{
    if (!ScreenContaining(p))
        return p;
    // Right edge: on a screen spanning x 0 to 1919, 1918 counts as the edge because 1920 is on no
    // screen, while 1917 does not. With another screen to the right there is no edge here.
    if (!ScreenContaining(QPoint(p.x() + 2, p.y()))) {
        QScreen* screen = ScreenContaining(p);
        // Walks left one screen at a time by probing 2 pixels beyond each left border, until no
        // screen is found. The equality test prevents an endless loop should a probe return the
        // same screen.
        while (QScreen* left = ScreenContaining(QPoint(screen->geometry().left() - 2, p.y())))
            if (left == screen)
                break;
            else
                screen = left;
        // Landing 3 pixels in keeps the pointer out of the left edge zone, which is 2 pixels wide;
        // otherwise the next move would send it straight back.
        return QPoint(screen->geometry().left() + 3, p.y());
    }
    if (!ScreenContaining(QPoint(p.x() - 2, p.y()))) {
        QScreen* screen = ScreenContaining(p);
        while (QScreen* right = ScreenContaining(QPoint(screen->geometry().right() + 3, p.y())))
            if (right == screen)
                break;
            else
                screen = right;
        // right() is the last column inside the screen, so a screen ending at 1919 gives 1917,
        // just outside the right edge zone.
        return QPoint(screen->geometry().right() - 2, p.y());
    }
    return p;
}

} // namespace

// ---- time bars drawn inside the OpenGL viewer ----------------------------------------

bool ViewerWidget::OverInViewerTimeBar(QPoint p) const
{
    return glViewer && (glViewer->GlobalTimeControlContains(p) || glViewer->RangeTimeControlContains(p));
}

// Returns true when a bar has claimed the press, and the caller must then do nothing more with it.
// A left press is forwarded at once; a right press is merely remembered, and its menu opens on
// release.
bool ViewerWidget::TimeBarsTakePress(QMouseEvent* event)
{
    if (!glViewer || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return false;
    // While a bar holds the left button, further presses are swallowed without being forwarded, so
    // no second gesture can start over it.
    if (globalTimeControlPressed || rangeTimeControlPressed)
        return true;
    const QPoint p = event->position().toPoint();
    // Also drops a right press whose release did not arrive, so it cannot open a menu later.
    globalTimeControlPressed = globalTimeControlContextPressed = false;
    rangeTimeControlPressed = rangeTimeControlContextPressed = false;
    const bool left = event->button() == Qt::LeftButton;
    // The global bar is tested first and wins wherever both would contain the point.
    if (glViewer->GlobalTimeControlContains(p)) {
        if (left) {
            globalTimeControlPressed = true;
            glViewer->ForwardGlobalTimeControlMousePress(event);
            glViewer->UpdateViewer();
        } else {
            globalTimeControlContextPressed = true;
        }
        return true;
    }
    if (glViewer->RangeTimeControlContains(p)) {
        if (left) {
            rangeTimeControlPressed = true;
            glViewer->ForwardRangeTimeControlMousePress(event);
            glViewer->UpdateViewer();
        } else {
            rangeTimeControlContextPressed = true;
        }
        return true;
    }
    return false;
}

bool ViewerWidget::TimeBarsTakeRelease(QMouseEvent* event)
{
    if (!glViewer)
        return false;
    const QPoint p = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    if (event->button() == Qt::RightButton && globalTimeControlContextPressed) {
        globalTimeControlContextPressed = false;
        // The menu opens if the release is still over the bar. A release elsewhere cancels it, but
        // is consumed all the same because its press was.
        if (glViewer->GlobalTimeControlContains(p))
            glViewer->ForwardGlobalTimeControlContextMenu(p);
        return true;
    }
    if (event->button() == Qt::RightButton && rangeTimeControlContextPressed) {
        rangeTimeControlContextPressed = false;
        if (glViewer->RangeTimeControlContains(p))
            glViewer->ForwardRangeTimeControlContextMenu(p);
        return true;
    }
    // The bar that took the press gets the release wherever the pointer is now. A right release
    // during a left drag is forwarded too, but the drag goes on until the left button is released.
    if (globalTimeControlPressed && (left || event->button() == Qt::RightButton)) {
        glViewer->ForwardGlobalTimeControlMouseRelease(event);
        if (left)
            globalTimeControlPressed = false;
        return true;
    }
    if (rangeTimeControlPressed && (left || event->button() == Qt::RightButton)) {
        glViewer->ForwardRangeTimeControlMouseRelease(event);
        if (left)
            rangeTimeControlPressed = false;
        return true;
    }
    return false;
}

bool ViewerWidget::TimeBarsTakeMove(QMouseEvent* event)
{
    if (!glViewer)
        return false;
    const QPoint p = event->position().toPoint();
    const bool overGlobal = glViewer->GlobalTimeControlContains(p);
    const bool overRange = glViewer->RangeTimeControlContains(p);
    // Both hover states are refreshed on each move, whether or not a bar consumes it, so a bar the
    // pointer has left loses its highlight.
    glViewer->ForwardGlobalTimeControlHovered(overGlobal);
    glViewer->ForwardRangeTimeControlHovered(overRange);
    bool consumed = false;
    // Without a button the bar under the pointer gets the move; with one held, the bar that took
    // the press does. A scrub or stroke that crosses a bar is therefore not captured by it.
    if (event->buttons() == Qt::NoButton) {
        if (overGlobal) {
            glViewer->ForwardGlobalTimeControlMouseMove(event);
            consumed = true;
        } else if (overRange) {
            glViewer->ForwardRangeTimeControlMouseMove(event);
            consumed = true;
        }
    } else if (globalTimeControlPressed) {
        glViewer->ForwardGlobalTimeControlMouseMove(event);
        consumed = true;
    } else if (rangeTimeControlPressed) {
        glViewer->ForwardRangeTimeControlMouseMove(event);
        consumed = true;
    }
    if (!consumed)
        return false;
    glViewer->UpdateViewer();
    if (viewerOverlay->IsEyeDropperEnabled()) {
        // Over a bar there is no picture to sample, so the eyedropper is put at (0, 0), as when
        // the pointer leaves the widget.
        viewerOverlay->SetEyeDropperPosition(QPoint(0, 0));
        viewerOverlay->DoUpdate();
    }
    UpdateCursor();
    return true;
}

// ---- mouse --------------------------------------------------------------------------

void ViewerWidget::mousePressEvent(QMouseEvent* event)
{
    // Cleared before any early return, so an earlier Control scrub cannot carry over into this
    // press.
    controlScrub = false;
    // The order matters: without clips the press is dropped before the bars see it.
    if (!HasTimelineWithClips() || TimeBarsTakePress(event))
        return;
    const QPoint position = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (event->button() == Qt::MiddleButton) {
        if (!settings::panZoomMouseControls)
            return;
        // Control with Shift zooms and Control alone pans, the latter just when the factor differs
        // from 1.
        if (modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) {
            zoomDragPosition = global;
            zoomDragging = true;
        } else if (ExactlyControl(modifiers) && zoomFactor != 1.0f) {
            panDelta = QPoint(0, 0);
            lastPanPosition = global;
            panning = true;
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;

    // Keeps its value until the next left press, so the moves, the release and a double-click that
    // follow can tell that this press was already used up.
    pressConsumed = false;
    // Control as the event reports it and as the keyboard is now (a press
    // made from a tablet pen may carry no modifiers).
    const bool controlHeld = (modifiers | QGuiApplication::queryKeyboardModifiers()) & Qt::ControlModifier;
    // The eyedropper comes before the wipe and drawing, so picking a colour cannot also start one
    // of them.
    if (viewerOverlay->IsEyeDropperEnabled()) {
        emit AnnotationToolColorChangeRequested(viewerOverlay->EyeDropperColor());
        pressConsumed = true;
        return;
    }
    // The handle is tested before the line, so it wins where a point hits both.
    if (viewerOverlay->WipeHandleHit(position)) {
        wipeHandleDragging = true;
        viewerOverlay->SetWipeDragging(true);
    } else if (viewerOverlay->WipeLineHit(position)) {
        wipeRotating = true;
        viewerOverlay->SetWipeRotating(true);
    } else if (annotationDrawingEnabled && !controlHeld) {
        // A stroke can still be open when the next press comes, for instance while the text pop-up
        // is showing; beginning another would break into it.
        if (strokeActive)
            return;
        // Playback stops before the point is checked, so a press that is then rejected has paused
        // it as well.
        if (avManager)
            avManager->Pause(DecodeBias::None);
        if (!annotationsOverlay->AcceptsPoint(position) || !renderer->AnnotationInputAllowed()) {
            pressConsumed = true;
            return;
        }
        // Created and connected once, then reused; connecting again for each stroke would append
        // every polled point more than once.
        if (!inputThreadManager) {
            inputThreadManager = new InputThreadManager(this);
            connect(inputThreadManager, &InputThreadManager::MousePositionChanged, this,
                    &ViewerWidget::AppendToAnnotationStroke);
        }
        // Each tool has one source of input: the pop-up for text, tabletEvent for the pen and the
        // polling thread for the mouse. Polling while the pen is active would feed the stroke
        // twice.
        if (activeAnnotationTool == AnnotationToolType::Text)
            ShowTextToolPopup();
        else if (!tabletActive)
            inputThreadManager->Start(this);
        annotationsOverlay->BeginStroke(position - viewerOffset);
        strokeActive = true;
    } else {
        // Remembered at the press, so the drag goes on scrubbing even if Control is released
        // before the button.
        if (annotationDrawingEnabled)
            controlScrub = true;
        // Taken in global coordinates because ScrubTo measures from the global position and may
        // move the pointer to another screen.
        scrubAnchorX = int(event->globalPosition().x());
        // Switched off again on release, or earlier by PauseForScrubbing once a drag has moved far
        // enough.
        if (avManager && avManager->IsPlaying() && playbackControlWidget)
            playbackControlWidget->SetLeftMousePauseEnabled(true);
    }
    UpdateCursor();
}

void ViewerWidget::ShowTextToolPopup()
{
    if (!textToolPopup) {
        // Created without a parent, so it is a window of its own and its geometry below is in
        // screen coordinates.
        textToolPopup = new TextToolPopup();
        // The viewer decides the size, also below the edit's own minimum.
        textToolPopup->setMinimumSize(1, 1);
        connect(textToolPopup, &TextToolPopup::TextChanged, this, &ViewerWidget::UpdateAnnotationStrokeText);
        connect(textToolPopup, &TextToolPopup::PopupClosed, this, &ViewerWidget::EndAnnotationStroke);
    }
    const int pw = int(float(width()) * settings::annotationTextBoxWidthScaler);
    const int ph = int(float(height()) * settings::annotationTextBoxHeightScaler);
    const QPoint g = mapToGlobal(QPoint((width() - pw) / 2, height()));
    // Centred, with 20 rows left free below it. The corners are inclusive, hence the -1 and -21:
    // for a bottom at 800 and a height of 100, it runs from row 680 to 779.
    textToolPopup->setGeometry(QRect(QPoint(g.x(), g.y() - ph - 20), QPoint(g.x() + pw - 1, g.y() - 21)));
    textToolPopup->show();
}

// ScrubTo calls this when a frame step is due, so a click without a drag does not reach it. With
// the setting off, playback and the left-button pause are both left as they are.
void ViewerWidget::PauseForScrubbing()
{
    if (!settings::pausePlaybackOnScrub)
        return;
    if (playbackControlWidget)
        playbackControlWidget->SetLeftMousePauseEnabled(false);
    if (avManager && avManager->IsPlaying())
        avManager->Pause(DecodeBias::None);
}

void ViewerWidget::ScrubTo(QPoint g, Qt::KeyboardModifiers modifiers)
{
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Alt or Shift alone selects its own interval; both together fall back to the plain one. The
    // interval must be at least 1, since at 0 a purely vertical move would already step forward.
    int interval = settings::scrubFrameInterval;
    if (alt && !shift)
        interval = settings::scrubFrameIntervalAlt;
    else if (shift && !alt)
        interval = settings::scrubFrameIntervalShift;
    if (settings::endlessMouseScrub) {
        const QPoint wrapped = WrappedScrubPosition(g);
        // The anchor moves to the landing point so that the jump is not taken for a drag: going
        // from x 1918 to 3 would otherwise read as -1915 and step back a frame.
        if (wrapped != g) {
            // X11 moves the pointer; on Wayland nothing moves and nothing fails.
            scrubAnchorX = wrapped.x();
            QCursor::setPos(wrapped);
            return;
        }
    }
    const int dx = g.x() - scrubAnchorX;
    // One event steps at most one frame, and the surplus distance is dropped. With an interval of
    // 10 and the anchor at 100, x 109 does nothing, 110 steps once, and a jump from there to 145
    // also steps once.
    if (dx >= interval) {
        scrubAnchorX = g.x();
        PauseForScrubbing();
        emit SeekNextFrameRequested();
    } else if (dx <= -interval) {
        scrubAnchorX = g.x();
        PauseForScrubbing();
        emit SeekPreviousFrameRequested();
    }
}

void ViewerWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!HasTimelineWithClips() || TimeBarsTakeMove(event))
        return;
    const QPoint position = event->position().toPoint();
    const Qt::MouseButtons buttons = event->buttons();

    if (buttons == Qt::NoButton) {
        if (viewerOverlay->IsEyeDropperEnabled()) {
            viewerOverlay->SetEyeDropperPosition(position);
            viewerOverlay->DoUpdate();
        }
        UpdateCursor();
        return;
    }
    if ((buttons & Qt::LeftButton) && !pressConsumed) {
        // Snapping is on by default; holding Control and no other modifier turns it off for the
        // wipe.
        const bool snap = !ExactlyControl(event->modifiers());
        if (wipeHandleDragging)
            viewerOverlay->SetWipePosition(QPointF(position), snap);
        else if (wipeRotating)
            viewerOverlay->RotateWipeTowards(QPointF(position), snap);
        else if (strokeActive || (annotationDrawingEnabled && !controlScrub))
            ; // points come from the polling thread or the tablet
        else
            ScrubTo(event->globalPosition().toPoint(), event->modifiers());
    }
    if (buttons & Qt::MiddleButton) {
        // Moves that arrive while the timer runs are skipped without loss: the last position is
        // updated just for handled moves, so the next one covers the whole distance.
        if (moveThrottleTimer.isActive())
            return;
        moveThrottleTimer.start();
        if (panning || zoomDragging) {
            // The first drag after pan and zoom were off starts from the neutral state, not from
            // an old offset or factor.
            if (!panZoomEnabled) {
                panZoomEnabled = true;
                panInterpolation = QPointF(0.0, 0.0);
                zoomFactor = 1.0f;
            }
        }
        const QPoint global = event->globalPosition().toPoint();
        if (panning) {
            panDelta = global - lastPanPosition;
            lastPanPosition = global;
            ApplyPanAndZoom();
        } else if (zoomDragging) {
            // 500 pixels change the factor by 1.0, so dragging 50 pixels right takes 1.0 to 1.1,
            // and dragging left lowers it.
            zoomFactor = float(zoomFactor + (event->globalPosition().x() - zoomDragPosition.x()) / 500.0);
            zoomDragPosition = global;
            ApplyPanAndZoom();
        }
    }
}

void ViewerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    controlScrub = false;
    if (!HasTimelineWithClips() || TimeBarsTakeRelease(event))
        return;
    if (event->button() == Qt::MiddleButton) {
        if (panning) {
            panDelta = QPoint(0, 0);
            panning = false;
        } else if (zoomDragging) {
            zoomDragging = false;
        }
        return;
    }
    // A consumed press started no gesture, so its release has none to finish.
    if (event->button() != Qt::LeftButton || pressConsumed)
        return;
    if (!strokeActive) {
        if (playbackControlWidget)
            playbackControlWidget->SetLeftMousePauseEnabled(false);
    } else {
        // Polling stops before the stroke is closed, so the thread is not still producing points
        // for an ended stroke.
        if (inputThreadManager)
            inputThreadManager->Stop();
        annotationsOverlay->EndStroke();
        strokeActive = false;
    }
    // Both wipe modes are cleared without asking which one was active, in the widget and in the
    // overlay, so the two stay in step.
    wipeHandleDragging = false;
    viewerOverlay->SetWipeDragging(false);
    wipeRotating = false;
    viewerOverlay->SetWipeRotating(false);
    UpdateCursor();
}

void ViewerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    // Qt sends this event in place of the second press, so pressConsumed still describes the first
    // one: a double-click with the eyedropper does not toggle playback.
    if (pressConsumed || !HasTimelineWithClips() || !settings::doubleClickTogglesPlayback)
        return;
    if (avManager)
        avManager->TogglePlayPause(false);
}

void ViewerWidget::wheelEvent(QWheelEvent* event)
{
    if (panning || zoomDragging || !settings::panZoomMouseControls || !ExactlyControl(event->modifiers()))
        return;
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll has no vertical delta. Otherwise each event makes one step by its
    // sign, whatever its size.
    if (delta == 0)
        return;
    ZoomStep(delta > 0);
}

// ---- tablet -------------------------------------------------------------------------

void ViewerWidget::tabletEvent(QTabletEvent* event)
{
    if (!tabletPen.initialised) {
        tabletPen.restoreTool = AnnotationToolType(settings::activeAnnotationTool);
        tabletPen.initialised = true;
    }
    switch (event->type()) {
    case QEvent::TabletPress: {
        if (tabletPen.penDown)
            return; // left accepted, nothing else
        tabletPen.penDown = true;
        // Must be set before the mouse press that follows, or mousePressEvent would start the
        // polling thread for a pen stroke.
        tabletActive = true;
        // Read before the eraser is requested, because that request may change the very setting it
        // is read from.
        tabletPen.restoreTool = AnnotationToolType(settings::activeAnnotationTool);
        const QPointingDevice* device = event->pointingDevice();
        if (settings::annotationTabletEraser && device
            && event->pointerType() == QPointingDevice::PointerType::Eraser) {
            emit AnnotationToolChangeRequested(AnnotationToolType::Eraser);
            tabletPen.eraserSwitched = true;
        }
        event->ignore(); // Qt delivers it as a mouse press too, which begins the stroke
        return;
    }
    case QEvent::TabletRelease:
        // The tool is given back just when this pen's press had switched it. The event is then
        // ignored so that a mouse release follows, which ends the stroke.
        if (tabletPen.eraserSwitched)
            emit AnnotationToolChangeRequested(tabletPen.restoreTool);
        tabletActive = false;
        tabletPen.penDown = false;
        tabletPen.eraserSwitched = false;
        event->ignore();
        return;
    case QEvent::TabletMove:
        // During a stroke the pen supplies the points directly, and accepting the event keeps Qt
        // from sending a mouse move for it as well. Other pen moves are ignored, so they arrive as
        // mouse moves for hovering or scrubbing.
        if (tabletActive && strokeActive) {
            annotationsOverlay->ContinueStroke(event->position().toPoint() - viewerOffset, false, true);
            event->accept();
            return;
        }
        event->ignore();
        return;
    default:
        event->ignore();
        return;
    }
}

// ---- enter, leave, resize, cursor ---------------------------------------------------

void ViewerWidget::enterEvent(QEnterEvent* event)
{
    // Control may have been pressed or released while the pointer was elsewhere, so its state is
    // read afresh before the cursor is chosen.
    controlKeyPressed = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    UpdateCursor();
    const QPoint p = event->position().toPoint();
    if (!OverInViewerTimeBar(p) && viewerOverlay->IsEyeDropperEnabled()) {
        viewerOverlay->SetEyeDropperPosition(p);
        viewerOverlay->DoUpdate();
    }
}

void ViewerWidget::leaveEvent(QEvent* event)
{
    Q_UNUSED(event);
    // No further move will report that the pointer is off the bars, so their hover state is
    // cleared here. The pressed flags stay, as a drag may continue outside the widget.
    if (glViewer) {
        glViewer->ForwardGlobalTimeControlHovered(false);
        glViewer->ForwardRangeTimeControlHovered(false);
    }
    if (viewerOverlay->IsEyeDropperEnabled()) {
        viewerOverlay->SetEyeDropperPosition(QPoint(0, 0));
        viewerOverlay->DoUpdate();
    }
}

void ViewerWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (glViewer) {
        // The renderer gets the new size before ApplyPanAndZoom runs, so pan and zoom are applied
        // with that size in place.
        renderer->SetViewerFixedSize(size());
        emit HwTimeControlOffsetChanged(pos());
    }
    ApplyPanAndZoom();
    viewerOverlay->setFixedSize(size());
}

void ViewerWidget::SetControlKeyPressed(bool pressed)
{
    // Used for the cursor; mousePressEvent queries the modifiers itself and does not depend on
    // this flag.
    controlKeyPressed = pressed;
    UpdateCursor();
}

// Tests the areas in the order in which a press would claim them: bars, wipe, drawing. It reads
// the pointer's position itself, so it can be called without a mouse event, for example after a
// key press.
void ViewerWidget::UpdateCursor()
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (glViewer) {
        if (glViewer->GlobalTimeControlContains(p)) {
            setCursor(Qt::ArrowCursor);
            return;
        }
        if (glViewer->RangeTimeControlContains(p)) {
            const bool overHandle = glViewer->TimeControlHitTest(p);
            setCursor(overHandle ? Qt::SizeHorCursor : Qt::ArrowCursor);
            return;
        }
    }
    if (wipeEnabled) {
        if (viewerOverlay->WipeHandleHit(p)) {
            setCursor(Qt::SizeAllCursor);
            return;
        }
        if (viewerOverlay->WipeLineHit(p)) {
            setCursor(rotateCursor);
            return;
        }
    }
    if (annotationDrawingEnabled) {
        // Control in drawing mode means scrubbing, so the arrow is shown, except while the
        // eyedropper is on or a stroke is already open: there Control changes nothing.
        const bool drawCursor = viewerOverlay->IsEyeDropperEnabled() || !controlKeyPressed || strokeActive;
        setCursor(drawCursor ? annotationCursor : QCursor(Qt::ArrowCursor));
        return;
    }
    setCursor(Qt::ArrowCursor);
}

