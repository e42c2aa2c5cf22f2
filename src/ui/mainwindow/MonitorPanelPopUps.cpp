// MonitorPanel: the small editors the menus and key bindings open over the
// viewer (go to frame, frame-offset override, HUD options, the playback
// options' speed and loop pop-ups) and the Maya tools window. Each is made
// on first use, kept and refreshed at every opening.

#include "ui/mainwindow/MonitorPanel.h"

#include "project/ProjectManager.h"
#include "ui/controls/GlobalTimeControlWidget.h"
#include "ui/controls/GoToFrameWidget.h"
#include "ui/controls/PlaybackOptionsWidget.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/dialogs/HudOptionsWidget.h"
#include "ui/dialogs/MayaToolsDialog.h"
#include "ui/sidebar/TimeControlFrameOffsetOverrideWidget.h"
#include "ui/viewer/ViewerWidget.h"

#include <QLabel>

PopUpWidget* MonitorPanel::MakePopUp(const QString& title, QWidget* content)
{
    auto* label = new QLabel(title);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(8, 4, 8, 2); // the title keeps off the pop-up's edges
    auto* popUp = new PopUpWidget(this);
    popUp->AddWidget(label);
    popUp->AddWidget(content);
    popUp->RebuildLayout();
    return popUp;
}

void MonitorPanel::ShowCentered(PopUpWidget* popUp)
{
    const QPoint local(int((width() - popUp->width()) * 0.5), int((height() - popUp->height()) * 0.5));
    popUp->move(mapToGlobal(local));
    popUp->show();
}

QPoint MonitorPanel::CenterIn(const QWidget* strip) const
{
    // The panel's centre in the strip's coordinates (the strips are the
    // panel's children, possibly inside a container).
    const QPoint centre(width() / 2, height() / 2);
    return strip->mapFrom(this, centre);
}

void MonitorPanel::ShowGoToFramePopUp()
{
    const int current = globalTimeControl->GetCurrentFrame();
    const int offset = globalTimeControl->GetFrameOffset();
    if (current < 0 || current + offset < 0)
        return;
    if (!goToFramePopUp) {
        goToFrameWidget = new GoToFrameWidget;
        goToFramePopUp = MakePopUp(QStringLiteral("<strong><i>Go To Frame</i></strong>"), goToFrameWidget);
        connect(goToFrameWidget, &GoToFrameWidget::FrameChanged, this, &MonitorPanel::GoToFrame);
    }
    const auto displayed = [offset](int frame) { return frame < 0 ? frame : frame + offset; };
    goToFrameWidget->SetFrameRange(displayed(globalTimeControl->GetRangeStartFrame()),
                                   displayed(globalTimeControl->GetRangeEndFrame()));
    goToFrameWidget->SetFrame(current + offset);
    ShowCentered(goToFramePopUp);
}

void MonitorPanel::GoToFrame(int displayedFrame)
{
    globalTimeControl->SeekToFrame(displayedFrame - globalTimeControl->GetFrameOffset(), false, false);
}

void MonitorPanel::ShowTimeControlFrameOffsetPopup()
{
    if (!frameOffsetPopUp) {
        frameOffsetWidget = new TimeControlFrameOffsetOverrideWidget;
        frameOffsetPopUp =
            MakePopUp(QStringLiteral("<strong><i>TC Frame Offset Override</i></strong>"), frameOffsetWidget);
        connect(frameOffsetWidget, &TimeControlFrameOffsetOverrideWidget::ValueChanged, this,
                &MonitorPanel::SetTimeControlFrameOffsetOverride);
    }
    frameOffsetWidget->SetValue(globalTimeControl->GetFrameOffsetOverride());
    frameOffsetWidget->SetOverrideEnabled(globalTimeControl->IsFrameOffsetOverrideEnabled());
    ShowCentered(frameOffsetPopUp);
}

void MonitorPanel::ShowHudOptionsPopUp()
{
    if (!hudOptionsPopUp) {
        hudOptionsWidget = new HudOptionsWidget;
        hudOptionsPopUp = MakePopUp(QStringLiteral("<strong><i>HUD Options</i></strong>"), hudOptionsWidget);
        connect(hudOptionsWidget, &HudOptionsWidget::RefreshOverlayRequested, viewer, &ViewerWidget::RefreshOverlay);
    }
    ShowCentered(hudOptionsPopUp);
}

void MonitorPanel::ShowCustomPlaybackSpeedPopUp()
{
    playbackOptions->ShowCustomSpeedPopUp(CenterIn(playbackOptions), false);
}

void MonitorPanel::ShowLoopOptionsPopUp()
{
    playbackOptions->ShowLoopOptionsPopUp(CenterIn(playbackOptions), false);
}

// The Maya tools window follows the global bar's frame from its creation on
// and pauses while a client moves the playhead. A second call while it shows
// only raises it: the user's placement stays.
void MonitorPanel::ShowMayaToolsDialog()
{
    if (!mayaToolsDialog) {
        mayaToolsDialog = new MayaToolsDialog(this);
        mayaToolsDialog->SetPlaybackFrame(globalTimeControl->GetCurrentFrame(), globalTimeControl->GetFrameOffset());
        connect(projectManager, &ProjectManager::ClientApiFrameChangeRequested, mayaToolsDialog,
                &MayaToolsDialog::PauseSyncTemporarily);
        connect(globalTimeControl, &TimeControlBaseWidget::PlaybackFrameChanged, mayaToolsDialog,
                &MayaToolsDialog::SetPlaybackFrame);
    }
    if (mayaToolsDialog->isHidden()) {
        mayaToolsDialog->ShowAtSavedPosition();
    } else {
        mayaToolsDialog->raise();
        mayaToolsDialog->activateWindow();
    }
}
