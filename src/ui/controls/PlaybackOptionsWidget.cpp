/*
 * Builds the strip of playback controls and keeps it in step with the engine. A menu pick arrives
 * as a row number, and the row's item data tells whether to send a loop state or speed to the
 * AvManager or to run a command such as opening a pop-up. The engine's change signals come back
 * through UpdateLoopState and UpdatePlaybackSpeed, which select the fitting row. Pop-ups are built
 * on first use, kept, and shown again only if their reopen guard allows it.
 */
#include "ui/controls/PlaybackOptionsWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "timeline/Timeline.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/LoopOptionsWidget.h"
#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PlaybackSpeedWidget.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/StateIcon.h"
#include "ui/controls/UiGlobals.h"
#include "ui/controls/VolumeWidget.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QListWidgetItem>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int toggleFullscreenBinding = 101;
// Negative, so that it cannot be taken for a loop state (0 to 2) or a preset speed (above 0).
constexpr int openPopUpData = -1;   // command rows: open a pop-up
constexpr int toggleDelayData = -2; // command rows: toggle

QIcon BlankIcon()
{
    QPixmap blank(48, 48);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// Returns a label without a parent; PopUpWidget::AddWidget gives it one and with it an owner. The
// text goes into rich text unescaped, so a '<' or '&' in it would be read as markup.
QLabel* PopUpTitle(const QString& text)
{
    auto* label = new QLabel(QStringLiteral("<strong><i>%1</i></strong>").arg(text));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The engine pointer is used during construction and must not be null, while UpdateToolTips copes
// with null key bindings. volumeHidden is copied once: a later change of the setting does not move
// the volume control between strip and pop-up.
PlaybackOptionsWidget::PlaybackOptionsWidget(AvManager* av, KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , avManager(av)
    , keyBindings(keys)
    , volumeHidden(settings::volumeControlHidden)
{
    setMinimumWidth(180);
    // Layout and connections need the widgets to exist. Connecting last also means that rows
    // selected while the menus are filled do not reach the slots and change the engine.
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void PlaybackOptionsWidget::CreateWidgets()
{
    fullscreenImage = IconImage(QStringLiteral(":/icons/fullscreen.png"));
    exitFullscreenImage = IconImage(QStringLiteral(":/icons/exit_fullscreen.png"));
    mutedImage = IconImage(QStringLiteral(":/icons/muted.png"));
    unmutedImage = IconImage(QStringLiteral(":/icons/unmuted.png"));
    loopOnIcon = CreateStateIconFromPath(QStringLiteral(":/icons/loop_on.png"), true, false);
    loopOnDelayedIcon = CreateStateIconFromPath(QStringLiteral(":/icons/loop_on_delayed.png"), true, false);
    pingPongIcon = CreateStateIconFromPath(QStringLiteral(":/icons/loop_pingpong.png"), true, false);
    pingPongDelayedIcon = CreateStateIconFromPath(QStringLiteral(":/icons/loop_pingpong_delayed.png"), true, false);

    loopMenu = new MonitorComboBox(QStringLiteral("Looping"));
    loopMenu->SetTextVisible(false);
    loopMenu->setFixedWidth(20);
    // The data of the first three rows is the LoopState value and equals the row number.
    // OnLoopStateChanged relies on both: it casts the data to a state and uses a state as a row,
    // so a new row must not go before or between these.
    loopMenu->AddIconItem(CreateStateIconFromPath(QStringLiteral(":/icons/loop_off.png"), true, false),
                          QStringLiteral("Play Once"), 0);
    loopRow = loopMenu->AddIconItem(loopOnIcon, QStringLiteral("Loop"), 1);
    pingPongRow = loopMenu->AddIconItem(pingPongIcon, QStringLiteral("Ping-Pong"), 2);
    loopMenu->AddSeparator();
    delayRow = loopMenu->AddIconItem(BlankIcon(), QString(), toggleDelayData);
    loopMenu->AddSeparator();
    loopMenu->AddIconItem(BlankIcon(), QStringLiteral("Options..."), openPopUpData);
    UpdateLoopState(avManager->GetLoopState());
    UpdateLoopIcons();

    speedMenu = new MonitorComboBox(QStringLiteral("Speed"));
    speedMenu->SetTextVisible(false);
    speedMenu->SetIcon(IconImage(QStringLiteral(":/icons/playback_speed.png")), 2);
    speedMenu->setFixedWidth(20);
    speedMenu->AddItem(QStringLiteral("0.25x"), 0.25f);
    speedMenu->AddItem(QStringLiteral("0.5x"), 0.5f);
    speedMenu->AddItem(QStringLiteral("Source"), 1.0f);
    speedMenu->AddItem(QStringLiteral("1.5x"), 1.5f);
    speedMenu->AddItem(QStringLiteral("2.0x"), 2.0f);
    // This row must stay last: UpdatePlaybackSpeed selects row Count() - 1 for a speed that is no
    // preset.
    speedMenu->AddItem(QStringLiteral("Custom..."), openPopUpData);
    speedMenu->SetCurrentRow(2);

    resizeMenu = new MonitorComboBox(QStringLiteral("Resize Viewer"));
    resizeMenu->SetTextVisible(false);
    resizeMenu->SetIcon(IconImage(QStringLiteral(":/icons/resize.png")), -1);
    resizeMenu->SetSelectionStyle(false);
    resizeMenu->setFixedWidth(20);
    resizeMenu->AddItem(QStringLiteral("25%"), 0.25);
    resizeMenu->AddItem(QStringLiteral("50%"), 0.5);
    resizeMenu->AddItem(QStringLiteral("Source"), 1.0);
    resizeMenu->AddItem(QStringLiteral("150%"), 1.5);
    resizeMenu->AddItem(QStringLiteral("200%"), 2.0);

    fullscreenButton = FlatButton::Create(QImage(), QSize(24, 24), 0, QStringLiteral("Full screen"));
    fullscreenButton->SetImage(fullscreen ? exitFullscreenImage : fullscreenImage, 4);
    UpdateToolTips();

    volumeButton = FlatButton::Create(settings::muted ? mutedImage : unmutedImage, QSize(24, 24), 3,
                                      QStringLiteral("Volume"));
    // When hidden, the widget stays a child of the strip but out of its layout until
    // ShowVolumeControl hands it to a pop-up.
    volumeWidget = new VolumeWidget(volumeHidden, avManager, keyBindings, this);
    if (volumeHidden)
        volumeWidget->hide();
    secondSeparator = UiGlobals::CreateVerticalSeparator();
    UpdateToolTips();
}

void PlaybackOptionsWidget::CreateLayout()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(4);
    row->addStretch();
    row->addWidget(loopMenu);
    row->addWidget(speedMenu);
    row->addSpacing(2);
    row->addWidget(UiGlobals::CreateVerticalSeparator());
    row->addWidget(resizeMenu);
    row->addWidget(fullscreenButton);
    row->addWidget(secondSeparator);
    row->addWidget(volumeButton);
    if (!volumeHidden) {
        volumeButton->hide();
        row->addWidget(volumeWidget);
    }
}

void PlaybackOptionsWidget::CreateConnections()
{
    connect(loopMenu, &MonitorComboBox::CurrentRowChanged, this, &PlaybackOptionsWidget::OnLoopStateChanged);
    connect(speedMenu, &MonitorComboBox::CurrentRowChanged, this, &PlaybackOptionsWidget::OnPlaybackSpeedChanged);
    connect(resizeMenu, &MonitorComboBox::CurrentRowChanged, this, &PlaybackOptionsWidget::OnViewerResize);
    connect(avManager, &AvManager::LoopStateChanged, this, &PlaybackOptionsWidget::UpdateLoopState);
    connect(avManager, &AvManager::PlaybackSpeedChanged, this, &PlaybackOptionsWidget::UpdatePlaybackSpeed);
    connect(volumeButton, &FlatButton::pressed, this, &PlaybackOptionsWidget::ShowVolumeControl);
    connect(volumeWidget, &VolumeWidget::MutedStateChanged, this, &PlaybackOptionsWidget::OnMutedStateChanged);
}

// ---- loop ----------------------------------------------------------------------------------

void PlaybackOptionsWidget::OnLoopStateChanged(int row)
{
    const int data = loopMenu->ItemData(row).toInt();
    if (data >= 0 && data <= 2) {
        avManager->SetLoopState(static_cast<LoopState>(data));
        return;
    }
    if (data >= 0)
        return;
    // A command row: the menu goes back to the state's row (rows 0 to 2).
    loopMenu->SetCurrentRow(static_cast<int>(avManager->GetLoopState()));
    // Runs after the menu has left the command row. The menu is a child of this widget, so its
    // pos() is already in the coordinates the pop-up method expects.
    if (data == toggleDelayData)
        ToggleLoopDelayEnabled();
    else if (data == openPopUpData)
        ShowLoopOptionsPopUp(loopMenu->pos(), true);
}

// Searches by item data, not by row number; the first match wins, and a state without a row leaves
// the selection as it was.
void PlaybackOptionsWidget::UpdateLoopState(LoopState loopState)
{
    for (int row = 0; row < loopMenu->Count(); ++row) {
        if (loopMenu->ItemData(row).toInt() == static_cast<int>(loopState)) {
            loopMenu->SetCurrentRow(row);
            return;
        }
    }
}

void PlaybackOptionsWidget::SetLoopState(LoopState loopState)
{
    avManager->SetLoopState(loopState);
}

void PlaybackOptionsWidget::ToggleLoopState()
{
    avManager->ToggleLoopState();
}

// Writes only the setting and leaves the on/off switch alone. For example, 0 becomes 0.1 and 12
// becomes 10.
void PlaybackOptionsWidget::SetLoopDelay(float seconds)
{
    settings::loopDelay = std::clamp(seconds, 0.1f, 10.0f);
}

void PlaybackOptionsWidget::SetLoopDelayEnabled(bool enabled)
{
    settings::loopDelayEnabled = enabled;
    UpdateLoopIcons();
}

void PlaybackOptionsWidget::ToggleLoopDelayEnabled()
{
    SetLoopDelayEnabled(!settings::loopDelayEnabled);
}

// The delay row names what a pick would do, so it reads "Turn Off Delay" while the delay is on.
// Code that changes the setting without SetLoopDelayEnabled has to call this itself.
void PlaybackOptionsWidget::UpdateLoopIcons()
{
    const bool delayed = settings::loopDelayEnabled;
    loopRow->setIcon(delayed ? loopOnDelayedIcon : loopOnIcon);
    pingPongRow->setIcon(delayed ? pingPongDelayedIcon : pingPongIcon);
    delayRow->setText(delayed ? QStringLiteral("Turn Off Delay") : QStringLiteral("Turn On Delay"));
    loopMenu->repaint();
}

void PlaybackOptionsWidget::ShowLoopOptionsPopUp(QPoint position, bool above)
{
    if (!loopOptionsPopUp) {
        loopPanel = new LoopOptionsWidget();
        loopOptionsPopUp = new PopUpWidget(this);
        loopOptionsPopUp->AddWidget(PopUpTitle(QStringLiteral("Loop Options")));
        loopOptionsPopUp->AddWidget(loopPanel);
        loopOptionsPopUp->RebuildLayout();
        connect(loopPanel, &LoopOptionsWidget::DelayChanged, this, &PlaybackOptionsWidget::SetLoopDelay);
        connect(loopPanel, &LoopOptionsWidget::DelayEnabledChanged, this,
                &PlaybackOptionsWidget::SetLoopDelayEnabled);
    }
    // The press that closed the pop-up may be the one that asks for it again, so a request within
    // the guard time is dropped. A pop-up just built passes, as its timer has not started yet.
    if (!loopOptionsPopUp->IsReopenAllowed())
        return;
    PlacePopUp(loopOptionsPopUp, position, above);
}

// ---- speed ---------------------------------------------------------------------------------

void PlaybackOptionsWidget::OnPlaybackSpeedChanged(int row)
{
    const float speed = speedMenu->ItemData(row).toFloat();
    if (speed <= 0.0f)
        ShowCustomSpeedPopUp(speedMenu->pos(), true);
    else
        SetCustomPlaybackSpeed(speed);
}

void PlaybackOptionsWidget::UpdatePlaybackSpeed(float playbackSpeed)
{
    for (int row = 0; row < speedMenu->Count(); ++row) {
        // Exact comparison works for the presets because 0.25, 0.5, 1, 1.5 and 2 are represented
        // exactly as floats.
        if (speedMenu->ItemData(row).toFloat() == playbackSpeed) {
            speedMenu->SetCurrentRow(row);
            return;
        }
    }
    speedMenu->SetCurrentRow(speedMenu->Count() - 1);
}

// Runs when the custom-speed pop-up closes. Brings the menu from "Custom..." to a preset row if
// the panel's value is one, and otherwise sends the value to the engine.
void PlaybackOptionsWidget::UpdatePlaybackSpeedFromCustom()
{
    if (!speedPanel)
        return;
    // What was typed counts before the pop-up's close is handled.
    speedPanel->CommitPendingEdit();
    // After Escape nothing was committed, so this is the multiplier the panel held before the
    // typing.
    const double multiplier = speedPanel->GetValue();
    for (int row = 0; row < speedMenu->Count(); ++row) {
        if (static_cast<double>(speedMenu->ItemData(row).toFloat()) == multiplier) {
            speedMenu->SetCurrentRow(row);
            return;
        }
    }
    if (multiplier > 0.0)
        SetCustomPlaybackSpeed(static_cast<float>(multiplier));
}

// Presets, custom values and the step methods all come through here. After 1.5 was set, a call
// with 0 sets 1; the next call with 0 finds speed 1 and goes back to 1.5.
void PlaybackOptionsWidget::SetCustomPlaybackSpeed(float speed)
{
    float newSpeed = speed;
    if (speed <= 0.0f)
        newSpeed = avManager->GetPlaybackSpeed() != 1.0f ? 1.0f : static_cast<float>(lastCustomSpeed);
    // Speed 1 is not remembered, or the toggle would have nothing to return to. Until another
    // speed has passed through here, toggling from 1 stays at 1.
    if (newSpeed != 1.0f)
        lastCustomSpeed = newSpeed;
    avManager->SetPlaybackSpeed(newSpeed); // clamped by the engine, which signals back
}

void PlaybackOptionsWidget::IncreasePlaybackSpeed()
{
    const float s = avManager->GetPlaybackSpeed();
    float newSpeed;
    // The comparisons are strict, so a speed equal to a step moves on to the next: 0.5 gives 0.67.
    // From 0.75 up, the speed is cut to a multiple of 0.25 and one step is added: 1.1 gives 110,
    // 110 / 25 * 25 is 100 in integers, then 1.0 + 0.25 = 1.25.
    if (s < 0.25f)
        newSpeed = 0.25f;
    else if (s < 0.33f)
        newSpeed = 0.33f;
    else if (s < 0.5f)
        newSpeed = 0.5f;
    else if (s < 0.67f)
        newSpeed = 0.67f;
    else if (s < 0.75f)
        newSpeed = 0.75f;
    else
        newSpeed = static_cast<float>(static_cast<int>(s * 100.0f) / 25 * 25) / 100.0f + 0.25f;
    SetCustomPlaybackSpeed(newSpeed);
}

void PlaybackOptionsWidget::DecreasePlaybackSpeed()
{
    const float s = avManager->GetPlaybackSpeed();
    float newSpeed;
    // Above 0.75 the steps are 0.25: 1.5 gives 150, already a multiple of 25, then 1.5 - 0.25 =
    // 1.25. At 0.75 itself the finer steps begin, with 0.67 next.
    if (s > 0.75f)
        newSpeed = static_cast<float>(static_cast<int>(s * 100.0f) / 25 * 25) / 100.0f - 0.25f;
    else if (s > 0.67f)
        newSpeed = 0.67f;
    else if (s > 0.5f)
        newSpeed = 0.5f;
    else if (s > 0.33f)
        newSpeed = 0.33f;
    else if (s > 0.25f)
        newSpeed = 0.25f;
    else
        newSpeed = minPlaybackSpeed; // from 0.25 and below
    SetCustomPlaybackSpeed(newSpeed);
}

void PlaybackOptionsWidget::ShowCustomSpeedPopUp(QPoint position, bool above)
{
    if (!customSpeedPopUp) {
        speedPanel = new PlaybackSpeedWidget();
        customSpeedPopUp = new PopUpWidget(this);
        customSpeedPopUp->AddWidget(PopUpTitle(QStringLiteral("Custom Speed")));
        customSpeedPopUp->AddWidget(speedPanel);
        customSpeedPopUp->RebuildLayout();
        connect(customSpeedPopUp, &PopUpWidget::Finished, this, &PlaybackOptionsWidget::UpdatePlaybackSpeedFromCustom);
        connect(speedPanel, &PlaybackSpeedWidget::ValueChanged, this,
                [this](double multiplier) { SetCustomPlaybackSpeed(static_cast<float>(multiplier)); });
    }
    Timeline* timeline = avManager->GetPrimaryTimeline();
    if (!timeline || !customSpeedPopUp->IsReopenAllowed())
        return;
    // Both setters only store; the panel builds its range and text from them in its show event, so
    // they have to come before PlacePopUp.
    speedPanel->SetValue(avManager->GetPlaybackSpeed());
    speedPanel->SetFrameRate(timeline->HasMixedFrameRates(), timeline->GetFrameRateAtFrame(0));
    PlacePopUp(customSpeedPopUp, position, above);
}

void PlaybackOptionsWidget::PlacePopUp(PopUpWidget* popUp, QPoint position, bool above)
{
    // The pop-up must have its final size by now. Example: a 200 by 80 pop-up placed above (50,
    // 10) gets its top left at (-50, -79), which leaves 9 pixels free between its bottom and y =
    // 10.
    const int w = popUp->width();
    const int h = popUp->height();
    const QPoint topLeft = above ? QPoint(position.x() - static_cast<int>(w * 0.5), position.y() - h - 9)
                                 : QPoint(position.x() - static_cast<int>(w * 0.5), position.y() - static_cast<int>(h * 0.5));
    popUp->move(mapToGlobal(topLeft));
    popUp->show();
}

// ---- resize, full screen, volume -----------------------------------------------------------

void PlaybackOptionsWidget::OnViewerResize(int row)
{
    emit ResizeViewerRequested(resizeMenu->ItemData(row).toFloat());
}

void PlaybackOptionsWidget::SetFullscreenState(bool value)
{
    fullscreen = value;
    fullscreenButton->SetImage(fullscreen ? exitFullscreenImage : fullscreenImage, 4);
    UpdateToolTips();
}

void PlaybackOptionsWidget::UpdateToolTips()
{
    const QString text = fullscreen ? QStringLiteral("Exit full screen") : QStringLiteral("Full screen");
    // The shortcut is looked up at call time, so after a change of bindings this must be called
    // again.
    fullscreenButton->setToolTip(keyBindings ? keyBindings->GetTitleWithShortcut(toggleFullscreenBinding, text) : text);
}

void PlaybackOptionsWidget::ShowVolumeControl()
{
    if (!volumePopUp) {
        volumePopUp = new PopUpWidget(this);
        volumePopUp->setFixedSize(volumeWidget->size());
        volumePopUp->AddWidget(volumeWidget); // keeps its own position inside
        volumeWidget->setVisible(true);
    }
    if (!volumePopUp->IsReopenAllowed())
        return;
    // Above the strip, its right edge 7 pixels right of the strip's.
    const QPoint g = mapToGlobal(QPoint(width() - 1, 0));
    volumePopUp->move(g.x() - volumePopUp->width() + 7, g.y() - volumePopUp->height() - 9);
    volumePopUp->show();
}

void PlaybackOptionsWidget::OnMutedStateChanged(bool muted)
{
    volumeButton->SetImage(muted ? mutedImage : unmutedImage, 4);
}

// Drops controls as the strip gets narrow while the volume control is inline. With the minimum
// width of 180 and a resize menu 20 wide, the resize menu and the separator need 220 and the
// full-screen button 240, so the button goes first.
void PlaybackOptionsWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (volumeHidden)
        return; // the collapsed volume control leaves room enough
    const int w = event->size().width();
    const int m = minimumWidth();
    fullscreenButton->setVisible(w >= m + resizeMenu->width() + 40);
    resizeMenu->setVisible(w >= m + 40);
    secondSeparator->setVisible(w >= m + 40);
}
