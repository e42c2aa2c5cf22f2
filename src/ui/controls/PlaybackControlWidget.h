#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

class AvManager;
class FlatButton;
class KeyBindingManager;

// The transport buttons under the viewer: go to start or end, previous or
// next bookmark or edit, previous or next frame, play backwards and forwards,
// and range start or end to the current frame. Playing and pausing call the
// engine directly; every other button only emits a request the owner
// connects to the time bars.
//
// It also owns the left-mouse hold: while the user holds the left button to
// scrub (time bars, viewer), playback is paused and resumes in the same
// direction, stepped or not, when the button comes up; a 10 ms poll of the
// mouse buttons ends the hold even when no release arrives. While held, the
// play, pause, toggle and seek-start/end slots and the image update do
// nothing, so the buttons keep their playing look.
//
// GUI thread only.
class PlaybackControlWidget : public QWidget
{
    Q_OBJECT

public:
    // keyBindings may be null (plain tool tips).
    PlaybackControlWidget(AvManager* avManager, KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    void UpdateToolTips();
    bool IsLeftMousePauseActive() const { return pauseTimer.isActive(); }
    bool IsLeftMousePauseStepped() const { return steppedHold; }
    void ClearLeftMousePauseStepped() { steppedHold = false; }

    // Left to right: range start to current, go to start, previous bookmark
    // or edit, previous frame, play backwards, play forwards, next frame, next
    // bookmark or edit, go to end, range end to current.
    enum Button {
        RangeStartToCurrentButton,
        SeekStartButton,
        PreviousBookmarkButton,
        PreviousFrameButton,
        PlayBackwardsButton,
        PlayForwardsButton,
        NextFrameButton,
        NextBookmarkButton,
        SeekEndButton,
        RangeEndToCurrentButton,
        buttonCount
    };
    FlatButton* GetButton(Button button) const { return buttons[button]; }

signals:
    void SeekTimelineStartRequested();
    void SeekTimelineEndRequested();
    void SeekRangeStartRequested();
    void SeekRangeEndRequested();
    void FrameStepForwardRequested();
    void FrameStepBackwardRequested();
    void SeekPreviousBookmarkOrEditRequested();
    void SeekNextBookmarkOrEditRequested();
    void RangeStartToCurrentRequested();
    void RangeEndToCurrentRequested();

public slots:
    // Plays forwards, or pauses when already playing forwards; never stepped
    // (only a Control- or Alt-click on the button plays stepped).
    void PlayForwards();
    void PlayBackwards();
    void Pause();
    void TogglePlayPause();
    void TogglePlayPauseBookmarksOnly();
    void SeekStart();
    void SeekEnd();
    void FrameStepForward();
    void FrameStepBackward();
    void SeekPreviousBookmarkOrEdit();
    void SeekNextBookmarkOrEdit();
    void RangeStartToCurrent();
    void RangeEndToCurrent();
    void OnPlaybackStateChanged(bool playing, bool playForward);
    void SetLeftMousePauseEnabled(bool enable);
    void EndLeftMousePause();

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void PlayForwardsFrom(bool buttonClick);
    // Stops the hold and resumes in the engine's direction.
    void ResumeAfterHold();
    bool IsPlayingForwards() const;
    bool IsPlayingBackwards() const;

    AvManager* avManager;
    KeyBindingManager* keyBindings;
    FlatButton* buttons[buttonCount] = {};
    QImage playImage;
    QImage playBackwardsImage;
    QImage pauseImage;
    QTimer pauseTimer;        // runs exactly while a hold is active
    bool steppedHold = false; // stepped playback was active when the hold began
};
