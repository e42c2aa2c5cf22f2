// ViewerWidget: what the monitor panel asks of the overlay and the annotation
// overlay, passed on, and their change signals re-emitted.

#include "ui/viewer/ViewerWidget.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "ui/viewer/AnnotationsOverlay.h"
#include "ui/viewer/OpenGLViewer.h"
#include "ui/viewer/ViewerOverlay.h"

// ---- viewer overlay -----------------------------------------------------------------

bool ViewerWidget::SafeAreaOverlayEnabled() const { return viewerOverlay->IsSafeAreaEnabled(); }
bool ViewerWidget::GridOverlayEnabled() const { return viewerOverlay->IsGridEnabled(); }
bool ViewerWidget::CenterOverlayEnabled() const { return viewerOverlay->IsCenterEnabled(); }
bool ViewerWidget::PhiGridOverlayEnabled() const { return viewerOverlay->IsPhiGridEnabled(); }
bool ViewerWidget::DynamicSymmetryOverlayEnabled() const
{
    return viewerOverlay->IsDynamicSymmetryEnabled();
}
bool ViewerWidget::ImageOverlayEnabled() const { return viewerOverlay->IsImageOverlayEnabled(); }
bool ViewerWidget::CustomOverlayEnabled() const { return viewerOverlay->IsCustomOverlayEnabled(); }
bool ViewerWidget::MediaInfoVisible() const { return viewerOverlay->IsMediaInfoVisible(); }
bool ViewerWidget::EyedropperEnabled() const { return viewerOverlay->IsEyeDropperEnabled(); }

// Asks for a repaint alone; RepaintViewerOverlay also refreshes the composition first.
void ViewerWidget::RefreshOverlay()
{
    viewerOverlay->DoUpdate();
}

void ViewerWidget::SetMediaInfoVisible(bool visible)
{
    viewerOverlay->SetMediaInfoVisible(visible);
}

void ViewerWidget::ToggleViewerOverlay()
{
    viewerOverlay->ToggleOverlay();
}

void ViewerWidget::SetViewerOverlayDrawable(ViewerOverlayDrawable drawable)
{
    viewerOverlay->SetOverlayDrawable(drawable);
}

void ViewerWidget::RepaintViewerOverlay(bool resetImage)
{
    // The refresh comes before the update so that the repaint is requested with the composition
    // already renewed.
    viewerOverlay->RefreshComposition(resetImage);
    viewerOverlay->DoUpdate();
}

void ViewerWidget::UpdateCustomOverlay(bool resetImage)
{
    viewerOverlay->UpdateCustomOverlay(resetImage);
}

// SetViewerOverlayDrawable emits nothing itself; listeners learn of the change through this slot.
void ViewerWidget::OnViewerOverlayDrawableChanged(ViewerOverlayDrawable drawable)
{
    emit ViewerOverlayDrawableChanged(drawable);
}

void ViewerWidget::SetEyedropperEnabled(bool enable)
{
    viewerOverlay->SetEyeDropperEnabled(enable);
    // The cursor is recomputed after the switch because UpdateCursor asks the overlay whether the
    // eyedropper is on.
    UpdateCursor();
}

void ViewerWidget::OnEyeDropperEnabledChanged(bool enabled)
{
    emit EyeDropperEnabledChanged(enabled);
}

// ---- annotations --------------------------------------------------------------------

AnnotationLayer ViewerWidget::AnnotationActiveLayer() const
{
    return annotationsOverlay->GetActiveLayer();
}

// Brings the stored visibility into the widget, the overlay and, through the signal, the
// listeners. The signal goes out even if the value is unchanged, so controls can be set from it at
// start.
void ViewerWidget::SyncUiToSettings()
{
    // Valid values are 0 to 2; a stored 3 or -1 becomes 1, in the settings as well, before the
    // cast to the enum.
    if (settings::annotationVisibility >= 3 || settings::annotationVisibility < 0)
        settings::annotationVisibility = 1;
    annotationVisibility = AnnotationVisibility(settings::annotationVisibility);
    UpdateAnnotationOverlayVisibility();
    emit AnnotationVisibilityChanged(annotationVisibility);
}

// A stroke under way is not ended here: strokeActive stays set until the release or the text
// pop-up's closing clears it.
void ViewerWidget::SetAnnotationDrawingEnabled(bool enable)
{
    annotationDrawingEnabled = enable;
    UpdateCursor();
}

void ViewerWidget::SetAnnotationVisiblity(AnnotationVisibility visibility)
{
    annotationVisibility = visibility;
    // Stored at once, so a later SyncUiToSettings gives the same mode back.
    settings::annotationVisibility = int(visibility);
    UpdateAnnotationOverlayVisibility();
    emit AnnotationVisibilityChanged(visibility);
}

// Playback is sampled when this is called, so in the OffDuringPlayback mode it has to be called
// again whenever playback starts or stops. Without an avManager nothing counts as playing and the
// annotations show.
void ViewerWidget::UpdateAnnotationOverlayVisibility()
{
    bool visible = false;
    if (annotationVisibility == AnnotationVisibility::On)
        visible = true;
    else if (annotationVisibility == AnnotationVisibility::OffDuringPlayback)
        visible = !(avManager && avManager->IsPlaying());
    // With the OpenGL viewer both it and the overlay get the flag, and the overlay widget itself
    // is not hidden; without it, showing or hiding the widget does the work.
    if (glViewer) {
        glViewer->SetAnnotationsVisible(visible);
        annotationsOverlay->SetAnnotationsVisible(visible);
    } else {
        annotationsOverlay->setVisible(visible);
    }
}

void ViewerWidget::SetAnnotationActiveLayer(AnnotationLayer layer)
{
    annotationsOverlay->SetActiveLayer(layer);
}

void ViewerWidget::SetAnnotationBackgroundColor(QColor color)
{
    annotationsOverlay->SetBackgroundFillColor(color);
}

void ViewerWidget::SetAnnotationBackgroundOpacity(int opacity)
{
    annotationsOverlay->SetBackgroundOpacity(opacity);
}

void ViewerWidget::ToggleAnnotationBackgroundOpacity()
{
    annotationsOverlay->ToggleBackgroundOpacity();
}

void ViewerWidget::UndoAnnotation()
{
    annotationsOverlay->UndoActiveLayer();
}

void ViewerWidget::RedoAnnotation()
{
    annotationsOverlay->RedoActiveLayer();
}

void ViewerWidget::ClearLayerAnnotations(AnnotationLayer layer)
{
    annotationsOverlay->ClearLayer(layer);
}

void ViewerWidget::ClearActiveLayerAnnotations()
{
    annotationsOverlay->ClearLayer(annotationsOverlay->GetActiveLayer());
}

void ViewerWidget::CutAnnotations()
{
    annotationsOverlay->CutAnnotation();
}

void ViewerWidget::CopyAnnotations()
{
    annotationsOverlay->CopyAnnotation();
}

void ViewerWidget::PasteAnnotations()
{
    annotationsOverlay->PasteAnnotation();
}

void ViewerWidget::SetHoldAnnotationFramesEnabled(bool enable)
{
    holdAnnotationFrames = enable;
    annotationsOverlay->SetHoldFramesEnabled(enable);
    emit HoldAnnotationFramesChanged(enable);
}

void ViewerWidget::SetGhostingEnabled(bool enable)
{
    // ghostingEnabled keeps the user's choice, while the overlay gets it combined with the
    // playback state. Enabling during playback sends false to the overlay but true in the signal,
    // so the controls still show the choice.
    ghostingEnabled = enable;
    annotationsOverlay->SetGhostingEnabled(enable && !(avManager && avManager->IsPlaying()));
    emit AnnotationGhostingChanged(enable);
}

// Reapplies the stored choice after playback starts or stops. It emits nothing, since the choice
// itself has not changed.
void ViewerWidget::UpdateGhostingVisibility()
{
    annotationsOverlay->SetGhostingEnabled(ghostingEnabled && !(avManager && avManager->IsPlaying()));
}

void ViewerWidget::UpdateGhostingProperties()
{
    // With ghosting off there is nothing to redraw; the changed properties count at the next
    // rendering.
    if (ghostingEnabled)
        annotationsOverlay->RenderGhosts();
}

void ViewerWidget::OnActiveAnnotationToolChanged(AnnotationToolType tool)
{
    // A copy is kept here because mousePressEvent needs the tool to decide between the text pop-up
    // and the polled stroke.
    activeAnnotationTool = tool;
    annotationsOverlay->SetActiveTool(tool);
}

void ViewerWidget::OnActiveAnnotationLayerChanged(AnnotationLayer layer)
{
    emit AnnotationActiveLayerChanged(layer);
}

void ViewerWidget::OnBackgroundOpacityChanged(int opacity)
{
    emit AnnotationBackgroundOpacityChanged(opacity);
}

// Receives the points polled during a mouse stroke. Subtracting viewerOffset must match what
// BeginStroke was given: with an offset of (10, 20), the point (110, 70) becomes (100, 50).
void ViewerWidget::AppendToAnnotationStroke(QPoint p)
{
    annotationsOverlay->ContinueStroke(p - viewerOffset, false, false);
}

// Same shift as for the mouse; the last argument marks the point as coming from the tablet, as in
// tabletEvent.
void ViewerWidget::AppendToAnnotationStrokeFromTablet(QPoint p)
{
    annotationsOverlay->ContinueStroke(p - viewerOffset, false, true);
}

void ViewerWidget::UpdateAnnotationStrokeText(QString text)
{
    // The text comes from the pop-up while the stroke begun by the press is still open, and goes
    // into that stroke.
    annotationsOverlay->SetActiveText(text);
}

// The text pop-up takes the release that would end the stroke, so ending it
// here also clears strokeActive (else the next press would be swallowed).
void ViewerWidget::EndAnnotationStroke()
{
    annotationsOverlay->EndStroke();
    strokeActive = false;
    // Must follow the clearing of strokeActive, which would otherwise keep the drawing cursor
    // while Control is held.
    UpdateCursor();
}
