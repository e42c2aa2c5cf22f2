/*
 * Builds the transport buttons from one table and turns their clicks into engine calls or request
 * signals. The engine's PlaybackStateChanged comes back to swap the play and pause images, so
 * these also follow playback started elsewhere. The running pauseTimer is the hold state: it is
 * started before the engine is paused and stopped before playback resumes, and the slots that
 * check it return early in between.
 */
#include "ui/controls/PlaybackControlWidget.h"

#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "engine/AvManager.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"

#include <QBoxLayout>
#include <QGuiApplication>

namespace {

// One button: image, size and margin, and its tool tip's command (0: none).
struct ButtonRow
{
    // Index into the buttons array. The enum, not the order of the table, decides where a button
    // stands in the row.
    PlaybackControlWidget::Button button;
    const char* icon; // null: one of the play images
    // Flips the image left to right, so one picture serves both directions.
    bool mirrored;
    int size;
    int margin;
    int binding;
    const char* text;
};

// Each Button value needs a row here: CreateWidgets fills the array from this table, and a missing
// row would leave a null pointer for CreateLayout and CreateConnections.
constexpr ButtonRow buttonRows[] = {
    {PlaybackControlWidget::RangeStartToCurrentButton, ":/icons/range_start_to_current.png", false, 22, 4, 19,
     "Range Start to Current"},
    {PlaybackControlWidget::SeekStartButton, ":/icons/seek_end.png", true, 22, 4, 38, "Go to Start"},
    {PlaybackControlWidget::PreviousBookmarkButton, ":/icons/next_bookmark.png", true, 22, 4, 0,
     "Previous Bookmark or Edit"},
    {PlaybackControlWidget::PreviousFrameButton, ":/icons/next_frame.png", true, 22, 4, 35, "Previous Frame"},
    {PlaybackControlWidget::PlayBackwardsButton, nullptr, true, 26, 1, 32, "Play Backwards"},
    {PlaybackControlWidget::PlayForwardsButton, nullptr, false, 26, 1, 31, "Play Forwards"},
    {PlaybackControlWidget::NextFrameButton, ":/icons/next_frame.png", false, 22, 4, 34, "Next Frame"},
    {PlaybackControlWidget::NextBookmarkButton, ":/icons/next_bookmark.png", false, 22, 4, 0,
     "Next Bookmark or Edit"},
    {PlaybackControlWidget::SeekEndButton, ":/icons/seek_end.png", false, 22, 4, 39, "Go to End"},
    {PlaybackControlWidget::RangeEndToCurrentButton, ":/icons/range_start_to_current.png", true, 22, 4, 20,
     "Range End to Current"},
};

// With playbackControlsSeekRangeStartEnd the start and end buttons seek the range.
constexpr int seekRangeStartBinding = 40;
constexpr int seekRangeEndBinding = 41;

} // namespace

// The engine pointer must be valid already: CreateWidgets ends in UpdateToolTips, which asks it
// for the playing state. Widgets come first because the layout and the connections use the filled
// array.
PlaybackControlWidget::PlaybackControlWidget(AvManager* av, KeyBindingManager* keys, QWidget* parent)
    : QWidget(parent)
    , avManager(av)
    , keyBindings(keys)
{
    CreateWidgets();
    CreateLayout();
    CreateConnections();
    // The timer repeats, so the mouse buttons are polled at each tick until the hold ends.
    pauseTimer.setInterval(10);
    connect(&pauseTimer, &QTimer::timeout, this, &PlaybackControlWidget::EndLeftMousePause);
}

void PlaybackControlWidget::CreateWidgets()
{
    // The three images are kept as members because OnPlaybackStateChanged needs them again, and
    // they must be loaded before the loop, which uses two of them.
    playImage = IconImage(QStringLiteral(":/icons/play.png"));
    playBackwardsImage = playImage.mirrored(true, false);
    pauseImage = IconImage(QStringLiteral(":/icons/pause.png"));
    for (const ButtonRow& row : buttonRows) {
        QImage image;
        if (row.icon)
            image = row.mirrored ? IconImage(QLatin1String(row.icon)).mirrored(true, false)
                                 : IconImage(QLatin1String(row.icon));
        else
            image = row.mirrored ? playBackwardsImage : playImage;
        buttons[row.button] = FlatButton::Create(image, QSize(row.size, row.size), row.margin, QString());
    }
    UpdateToolTips();
}

void PlaybackControlWidget::CreateLayout()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(0);
    row->addStretch();
    // Walks the array in enum order, which gives the order from left to right.
    for (FlatButton* button : buttons)
        row->addWidget(button);
    row->addStretch();
}

void PlaybackControlWidget::CreateConnections()
{
    // Connected signal to signal, so a click goes straight out. The start and end buttons go
    // through slots instead, since their target depends on a setting.
    connect(buttons[RangeStartToCurrentButton], &FlatButton::clicked, this,
            &PlaybackControlWidget::RangeStartToCurrentRequested);
    connect(buttons[SeekStartButton], &FlatButton::clicked, this, &PlaybackControlWidget::SeekStart);
    connect(buttons[PreviousBookmarkButton], &FlatButton::clicked, this,
            &PlaybackControlWidget::SeekPreviousBookmarkOrEditRequested);
    connect(buttons[PreviousFrameButton], &FlatButton::clicked, this,
            &PlaybackControlWidget::FrameStepBackwardRequested);
    connect(buttons[PlayBackwardsButton], &FlatButton::clicked, this, &PlaybackControlWidget::PlayBackwards);
    // Passing true marks a real click; the public slot passes false, so modifier keys held during
    // a shortcut do not select stepped play.
    connect(buttons[PlayForwardsButton], &FlatButton::clicked, this, [this] { PlayForwardsFrom(true); });
    connect(buttons[NextFrameButton], &FlatButton::clicked, this, &PlaybackControlWidget::FrameStepForwardRequested);
    connect(buttons[NextBookmarkButton], &FlatButton::clicked, this,
            &PlaybackControlWidget::SeekNextBookmarkOrEditRequested);
    connect(buttons[SeekEndButton], &FlatButton::clicked, this, &PlaybackControlWidget::SeekEnd);
    connect(buttons[RangeEndToCurrentButton], &FlatButton::clicked, this,
            &PlaybackControlWidget::RangeEndToCurrentRequested);
    connect(avManager, &AvManager::PlaybackStateChanged, this, &PlaybackControlWidget::OnPlaybackStateChanged);
}

bool PlaybackControlWidget::IsPlayingForwards() const
{
    // The direction alone is not enough: ResumeAfterHold reads it while the engine is paused.
    return avManager->IsPlaying() && avManager->IsPlayingForward();
}

bool PlaybackControlWidget::IsPlayingBackwards() const
{
    return avManager->IsPlaying() && !avManager->IsPlayingForward();
}

void PlaybackControlWidget::UpdateToolTips()
{
    // The setting and the playing state are read only when this runs, so call it again after
    // either changes.
    const bool seekRange = settings::playbackControlsSeekRangeStartEnd;
    for (const ButtonRow& row : buttonRows) {
        int binding = row.binding;
        QString text = QLatin1String(row.text);
        if (row.button == PlayForwardsButton && IsPlayingForwards())
            text = QStringLiteral("Pause");
        else if (row.button == PlayBackwardsButton && IsPlayingBackwards())
            text = QStringLiteral("Pause");
        else if (row.button == SeekStartButton && seekRange) {
            binding = seekRangeStartBinding;
            text = QStringLiteral("Go to Range Start");
        } else if (row.button == SeekEndButton && seekRange) {
            binding = seekRangeEndBinding;
            text = QStringLiteral("Go to Range End");
        }
        // A pausing button keeps its binding: while playing forwards the tip still uses 31 and
        // only the text becomes "Pause".
        buttons[row.button]->setToolTip(binding && keyBindings ? keyBindings->GetTitleWithShortcut(binding, text)
                                                              : text);
    }
}

// ---- play slots ----------------------------------------------------------------------------

void PlaybackControlWidget::PlayForwards()
{
    PlayForwardsFrom(false);
}

void PlaybackControlWidget::PlayForwardsFrom(bool buttonClick)
{
    // During a hold the engine is paused, so the code below would take it for stopped and start it
    // with the button still down.
    if (IsLeftMousePauseActive())
        return;
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    // Matters only when playback starts: a Control-click while playing forwards just pauses, while
    // one during backward play calls Play(true, true).
    const bool stepped = buttonClick && (modifiers & (Qt::ControlModifier | Qt::AltModifier));
    if (IsPlayingForwards())
        avManager->Pause(DecodeBias::None);
    else
        avManager->Play(true, stepped);
    // Reads the engine's state, so it has to follow the call above.
    UpdateToolTips();
}

void PlaybackControlWidget::PlayBackwards()
{
    if (IsLeftMousePauseActive())
        return;
    // Only backward play is paused here; forward play is turned round directly, without a pause in
    // between.
    if (IsPlayingBackwards())
        avManager->Pause(DecodeBias::None);
    else
        avManager->Play(false, false); // backward play is never stepped
    UpdateToolTips();
}

void PlaybackControlWidget::Pause()
{
    // A pause asked for during a hold is dropped, and playback still resumes at the release.
    if (!IsLeftMousePauseActive())
        avManager->Pause(DecodeBias::None);
}

void PlaybackControlWidget::TogglePlayPause()
{
    if (!IsLeftMousePauseActive())
        avManager->TogglePlayPause(false);
}

void PlaybackControlWidget::TogglePlayPauseBookmarksOnly()
{
    if (!IsLeftMousePauseActive())
        avManager->TogglePlayPause(true);
}

void PlaybackControlWidget::SeekStart()
{
    if (IsLeftMousePauseActive())
        return;
    if (settings::playbackControlsSeekRangeStartEnd)
        emit SeekRangeStartRequested();
    else
        emit SeekTimelineStartRequested();
}

void PlaybackControlWidget::SeekEnd()
{
    if (IsLeftMousePauseActive())
        return;
    if (settings::playbackControlsSeekRangeStartEnd)
        emit SeekRangeEndRequested();
    else
        emit SeekTimelineEndRequested();
}

// The buttons are connected to the signals, not to these six forwarding slots, so code added here
// would not run on a click.
void PlaybackControlWidget::FrameStepForward() { emit FrameStepForwardRequested(); }
void PlaybackControlWidget::FrameStepBackward() { emit FrameStepBackwardRequested(); }
void PlaybackControlWidget::SeekPreviousBookmarkOrEdit() { emit SeekPreviousBookmarkOrEditRequested(); }
void PlaybackControlWidget::SeekNextBookmarkOrEdit() { emit SeekNextBookmarkOrEditRequested(); }
void PlaybackControlWidget::RangeStartToCurrent() { emit RangeStartToCurrentRequested(); }
void PlaybackControlWidget::RangeEndToCurrent() { emit RangeEndToCurrentRequested(); }

void PlaybackControlWidget::OnPlaybackStateChanged(bool playing, bool playForward)
{
    if (IsLeftMousePauseActive())
        return;
    FlatButton* forwards = buttons[PlayForwardsButton];
    FlatButton* backwards = buttons[PlayBackwardsButton];
    // Each branch sets both images, because the direction can change without a stop: going from
    // forwards to backwards must also take the pause image off the forwards button.
    if (playing && playForward) {
        forwards->SetImage(pauseImage, 2);
        backwards->SetImage(playBackwardsImage, 1);
    } else if (playing) {
        forwards->SetImage(playImage, 1);
        backwards->SetImage(pauseImage, 2);
    } else {
        forwards->SetImage(playImage, 1);
        backwards->SetImage(playBackwardsImage, 1);
    }
}

// ---- left-mouse hold -----------------------------------------------------------------------

void PlaybackControlWidget::SetLeftMousePauseEnabled(bool enable)
{
    if (enable) {
        // When stopped there is nothing to resume, so no hold starts and the later disabling call
        // does nothing. A second enabling call during a hold also returns here, leaving
        // steppedHold as it was.
        if (!avManager->IsPlaying())
            return;
        // Started before the pause, so the pause's state change is ignored
        // and the buttons keep their playing look.
        pauseTimer.start();
        // Read before the pause, while the playback it describes is still running.
        steppedHold = avManager->IsSteppedPlaybackActive();
        avManager->Pause(DecodeBias::None);
        if (steppedHold)
            avManager->SeekSteppedPlayback(avManager->GetPlaybackTime());
    } else if (pauseTimer.isActive()) {
        // Reached only while the timer runs; if the poll has already ended the hold, the release
        // does not start playback a second time.
        ResumeAfterHold();
    }
}

void PlaybackControlWidget::EndLeftMousePause()
{
    // Does not check that a hold is active: called outside one with the left button up, it would
    // start playback.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        ResumeAfterHold();
}

void PlaybackControlWidget::ResumeAfterHold()
{
    // Stopped first, or OnPlaybackStateChanged would ignore both the change caused by Play and the
    // direct call at the end.
    pauseTimer.stop();
    // If ClearLeftMousePauseStepped was called during the hold, this resumes as normal playback.
    avManager->Play(avManager->IsPlayingForward(), steppedHold);
    steppedHold = false;
    // When playback could not resume (the timeline went away), no state
    // change arrives: show what the engine does now.
    OnPlaybackStateChanged(avManager->IsPlaying(), avManager->IsPlayingForward());
}
