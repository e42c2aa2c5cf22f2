// The overlay tools the panel hosts for the viewer controls: the overlay
// options panel (shown in the controls' pop-up) and the custom overlay
// editor (created on first use, then reused).
#include "ui/mainwindow/MonitorPanel.h"

#include "ui/controls/ViewerControlsWidget.h"
#include "ui/viewer/EditCustomOverlayDialog.h"
#include "ui/viewer/ViewerOverlayOptionsWidget.h"
#include "ui/viewer/ViewerWidget.h"

// The options panel reaches the viewer directly; it asks to be shown again
// after its own dialogs (colour, image) took the focus away.
void MonitorPanel::CreateOverlayOptions()
{
    overlayOptions = new ViewerOverlayOptionsWidget(this);
    overlayOptions->hide();
    viewerControls->SetOverlayOptionsPanel(overlayOptions);
    connect(overlayOptions, &ViewerOverlayOptionsWidget::OverlayRepaintRequested, viewer,
            &ViewerWidget::RepaintViewerOverlay);
    connect(overlayOptions, &ViewerOverlayOptionsWidget::ShowAgainRequested, viewerControls,
            &ViewerControlsWidget::ShowOverlayOptionsPopUp);
}

// Centred on the panel, in the strip's coordinates.
void MonitorPanel::ShowViewerOverlayOptionsPopUp()
{
    const QPoint centre(static_cast<int>(width() * 0.5), static_cast<int>(height() * 0.5));
    viewerControls->ShowOverlayOptionsPopUp(viewerControls->mapFromParent(centre), false, false);
}

// Opening the hidden editor switches the viewer to the custom overlay; a
// visible one is only raised.
void MonitorPanel::ShowEditCustomOverlayDialog()
{
    if (!customOverlayEditor) {
        customOverlayEditor = new EditCustomOverlayDialog(this);
        connect(customOverlayEditor, &EditCustomOverlayDialog::CustomOverlayChanged, viewer,
                &ViewerWidget::UpdateCustomOverlay);
    }
    if (customOverlayEditor->isHidden()) {
        customOverlayEditor->ShowAtSavedPosition();
        viewer->SetViewerOverlayDrawable(ViewerOverlayDrawable::Custom);
    } else {
        customOverlayEditor->raise();
        customOverlayEditor->activateWindow();
    }
}
