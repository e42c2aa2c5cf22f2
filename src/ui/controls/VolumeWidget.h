#pragma once

#include <QImage>
#include <QWidget>

class AvManager;
class FlatButton;
class KeyBindingManager;
class VolumeSlider;

// The volume control: a mute button beside the volume slider. The volume is
// a whole percentage from 0 to 150 in the volume setting, mute apart in the
// muted setting: muting never changes the stored volume, and every volume
// change unmutes. After a change the engine's audio output is told to apply
// both (AvManager::RefreshAudioOutputState).
//
// GUI thread only (the settings are written here and read by the audio
// output thread through their atomics).
class VolumeWidget : public QWidget
{
    Q_OBJECT

public:
    // popUp: the larger variant shown in the volume pop-up (160 × 44), else
    // the inline one (110 × 22). keyBindings may be null (plain tool tips).
    VolumeWidget(bool popUp, AvManager* avManager, KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    VolumeSlider* Slider() const { return slider; }
    FlatButton* MuteButton() const { return muteButton; }

signals:
    // After every mute-state update, also when it did not change.
    void MutedStateChanged(bool muted);

public slots:
    void SetVolume(int volume);
    // To the next (previous) multiple of the step; a step of 0 or less is 5.
    void IncreaseVolume(int incrementOverride = -1);
    void DecreaseVolume(int incrementOverride = -1);
    void SetMuted(bool muted, bool updateVolume);
    void ToggleMute();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void UpdateToolTip();
    // Stores the mute state and shows it (button, slider, tool tip).
    void ShowMuted(bool muted);

    AvManager* avManager;
    KeyBindingManager* keyBindings;
    bool popUp;
    VolumeSlider* slider = nullptr;
    FlatButton* muteButton = nullptr;
    QImage mutedImage;
    QImage unmutedImage;
};
