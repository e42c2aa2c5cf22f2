/*
 * Turns the slider, the mute button, the wheel and the step calls into two settings, the volume
 * and the mute flag, and has the audio output apply them. Volume changes pass through SetVolume,
 * and mute changes through ShowMuted, which stores the flag and brings button, slider and tool tip
 * in line with it. The child widgets must exist before the layout and connections use them, so the
 * constructor creates them first.
 */
#include "ui/controls/VolumeWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/VolumeSlider.h"

#include <QBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int toggleMuteBinding = 61;
constexpr int maximumVolume = 150;

} // namespace

VolumeWidget::VolumeWidget(bool popUpVariant, AvManager* av, KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , avManager(av)
    , keyBindings(keys)
    , popUp(popUpVariant)
{
    if (popUp)
        setFixedSize(160, 44);
    else
        setFixedSize(110, 22);
    CreateWidgets();
    CreateLayout();
    CreateConnections();

    const bool muted = settings::muted;
    muteButton->SetImage(muted ? mutedImage : unmutedImage, 0);
    slider->SetMuted(muted);
    UpdateToolTip();
    avManager->RefreshAudioOutputState();
    emit MutedStateChanged(muted);
}

void VolumeWidget::CreateWidgets()
{
    mutedImage = IconImage(QStringLiteral(":/icons/muted.png"));
    unmutedImage = IconImage(QStringLiteral(":/icons/unmuted.png"));
    slider = new VolumeSlider(popUp);
    slider->SetMaximum(maximumVolume);
    // Set while VolumeChanged is still unconnected: otherwise a change here would run SetVolume,
    // which clears the stored mute flag.
    slider->SetVolume(settings::volume);
    muteButton = FlatButton::Create(unmutedImage, QSize(14, 14), 0, QString());
    muteButton->SetHoverEnabled(false);
}

void VolumeWidget::CreateLayout()
{
    // The button sits level with the slider's bottom edge.
    auto* buttonColumn = new QVBoxLayout();
    buttonColumn->setContentsMargins(0, 0, 0, 0);
    buttonColumn->setSpacing(0);
    buttonColumn->addSpacing(slider->height() - muteButton->height());
    buttonColumn->addWidget(muteButton);

    auto* row = new QHBoxLayout(this);
    if (popUp) {
        row->setContentsMargins(6, 6, 6, 6);
    } else {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }
    row->addLayout(buttonColumn);
    row->addWidget(slider);
}

void VolumeWidget::CreateConnections()
{
    connect(slider, &VolumeSlider::VolumeChanged, this, &VolumeWidget::SetVolume);
    connect(muteButton, &FlatButton::clicked, this, &VolumeWidget::ToggleMute);
}

void VolumeWidget::ShowMuted(bool muted)
{
    settings::muted = muted;
    muteButton->SetImage(muted ? mutedImage : unmutedImage, 0);
    slider->SetMuted(muted);
    UpdateToolTip();
}

void VolumeWidget::SetVolume(int volume)
{
    // Read before ShowMuted(false) overwrites the flag.
    const bool wasMuted = settings::muted;
    ShowMuted(false);
    emit MutedStateChanged(false);

    volume = volume < 1 ? 0 : std::min(volume, maximumVolume);
    if (volume == settings::volume) {
        // Unmuting alone must still reach the audio output, which sets its
        // sink volume only when told.
        if (wasMuted)
            avManager->RefreshAudioOutputState();
        return;
    }
    // Stored before the slider moves, which is what ends the re-entry: going from 40 to 50, the
    // slider's signal calls SetVolume(50) again, which finds 50 stored and mute already cleared,
    // and returns without a second refresh.
    settings::volume = volume;
    if (slider->GetVolume() != volume)
        slider->SetVolume(volume); // re-enters once and stops above
    avManager->RefreshAudioOutputState();
}

void VolumeWidget::IncreaseVolume(int incrementOverride)
{
    const int step = incrementOverride > 0 ? incrementOverride : 5;
    const int volume = settings::volume;
    // With step 5, 42 gives 42 + 5 - 2 = 45, and 45 gives 50.
    SetVolume(volume + step - volume % step);
}

void VolumeWidget::DecreaseVolume(int incrementOverride)
{
    const int step = incrementOverride > 0 ? incrementOverride : 5;
    const int volume = settings::volume;
    const int remainder = volume % step;
    // With step 5, 42 drops to 40 and 40 to 35; from 0 the result is -5, which SetVolume turns
    // into 0.
    SetVolume(remainder != 0 ? volume - remainder : volume - step);
}

void VolumeWidget::SetMuted(bool muted, bool updateVolume)
{
    // The flag is stored before the refresh, so the audio output is told only once the new state
    // is in place.
    ShowMuted(muted);
    if (updateVolume)
        avManager->RefreshAudioOutputState();
    emit MutedStateChanged(muted);
}

void VolumeWidget::ToggleMute()
{
    SetMuted(!settings::muted, true);
}

void VolumeWidget::UpdateToolTip()
{
    const QString text = settings::muted ? QStringLiteral("Unmute") : QStringLiteral("Mute");
    muteButton->setToolTip(keyBindings ? keyBindings->GetTitleWithShortcut(toggleMuteBinding, text) : text);
}

void VolumeWidget::wheelEvent(QWheelEvent* event)
{
    // Only the sign counts, so one event is one step of ten whatever its size: 47 goes up to 50 or
    // down to 40. A purely horizontal scroll has a delta of 0 and changes nothing.
    const int delta = event->angleDelta().y();
    const int volume = settings::volume;
    if (delta > 0) {
        SetVolume(volume / 10 * 10 + 10);
    } else if (delta < 0) {
        const int remainder = volume % 10;
        SetVolume(remainder != 0 ? volume - remainder : volume - 10);
    }
    // Accepted in every case, so that a parent widget does not scroll as well.
    event->accept();
}
