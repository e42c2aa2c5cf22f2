#pragma once

#include "engine/PlaybackTypes.h"

#include <QIcon>
#include <QImage>
#include <QPoint>
#include <QWidget>

class AvManager;
class FlatButton;
class KeyBindingManager;
class LoopOptionsWidget;
class MonitorComboBox;
class PlaybackSpeedWidget;
class PopUpWidget;
class QListWidgetItem;
class VolumeWidget;

// The playback options beside the transport buttons: the loop menu (play
// once, loop, ping-pong, the delay toggle, loop options), the speed menu
// (presets and a custom speed), the viewer-resize menu, the full-screen
// button and the volume control (inline, or in a pop-up behind a button when
// the volume control was hidden at start-up).
//
// The menus follow the engine (LoopStateChanged, PlaybackSpeedChanged); the
// loop-delay settings written here are read by the playback clock at a range
// end. The owner connects ResizeViewerRequested and the full-screen button's
// clicked, and calls the volume widget's slots.
//
// GUI thread only.
class PlaybackOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    PlaybackOptionsWidget(AvManager* avManager, KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    void SetLoopState(LoopState loopState);
    void ToggleLoopState();
    // Clamped to [0.1, 10] seconds.
    void SetLoopDelay(float seconds);
    void SetLoopDelayEnabled(bool enabled);
    void ToggleLoopDelayEnabled();
    void UpdateLoopIcons();
    // 0 or less toggles between 1 and the last speed other than 1.
    void SetCustomPlaybackSpeed(float speed);
    void IncreasePlaybackSpeed();
    void DecreasePlaybackSpeed();
    void SetFullscreenState(bool fullscreen);
    // position in this widget's coordinates: the pop-up is centred on it, or
    // with above, centred horizontally with its bottom 9 pixels above it.
    void ShowCustomSpeedPopUp(QPoint position, bool above);
    void ShowLoopOptionsPopUp(QPoint position, bool above);
    void UpdateToolTips();

    MonitorComboBox* LoopMenu() const { return loopMenu; }
    MonitorComboBox* SpeedMenu() const { return speedMenu; }
    MonitorComboBox* ResizeMenu() const { return resizeMenu; }
    FlatButton* VolumeButton() const { return volumeButton; }
    QWidget* SecondSeparator() const { return secondSeparator; }
    // Null until first shown.
    PopUpWidget* CustomSpeedPopUp() const { return customSpeedPopUp; }
    PlaybackSpeedWidget* SpeedPanel() const { return speedPanel; }
    PopUpWidget* LoopOptionsPopUp() const { return loopOptionsPopUp; }
    LoopOptionsWidget* LoopPanel() const { return loopPanel; }
    PopUpWidget* VolumePopUp() const { return volumePopUp; }

    FlatButton* fullscreenButton = nullptr;
    VolumeWidget* volumeWidget = nullptr;

signals:
    void ResizeViewerRequested(float scale);

public slots:
    void OnLoopStateChanged(int row);
    void OnPlaybackSpeedChanged(int row);
    void OnViewerResize(int row);
    void UpdateLoopState(LoopState loopState);
    void UpdatePlaybackSpeed(float playbackSpeed);
    void UpdatePlaybackSpeedFromCustom();
    void ShowVolumeControl();
    void OnMutedStateChanged(bool muted);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    // Places a pop-up at position (this widget's coordinates) and shows it.
    void PlacePopUp(PopUpWidget* popUp, QPoint position, bool above);

    AvManager* avManager;
    KeyBindingManager* keyBindings;
    MonitorComboBox* loopMenu = nullptr;
    MonitorComboBox* speedMenu = nullptr;
    MonitorComboBox* resizeMenu = nullptr;
    PlaybackSpeedWidget* speedPanel = nullptr;
    PopUpWidget* customSpeedPopUp = nullptr;
    LoopOptionsWidget* loopPanel = nullptr;
    PopUpWidget* loopOptionsPopUp = nullptr;
    FlatButton* volumeButton = nullptr;
    PopUpWidget* volumePopUp = nullptr;
    QWidget* secondSeparator = nullptr;
    QImage fullscreenImage;
    QImage exitFullscreenImage;
    QImage mutedImage;
    QImage unmutedImage;
    QIcon loopOnIcon;
    QIcon loopOnDelayedIcon;
    QIcon pingPongIcon;
    QIcon pingPongDelayedIcon;
    QListWidgetItem* loopRow = nullptr;
    QListWidgetItem* pingPongRow = nullptr;
    QListWidgetItem* delayRow = nullptr;
    double lastCustomSpeed = 1.0;
    bool fullscreen = false;
    bool volumeHidden = false; // the volume control was hidden at start-up
};
