#pragma once

#include "ui/controls/TimeControlBaseWidget.h"

#include <QPainterPath>

// The time bar over the whole primary timeline. Besides the base behaviour it
// owns the transport actions that act on the current frame: seeks to the
// timeline and range ends, single and ten-frame steps under the loop and
// lock settings, seeks to the previous or next edit point and bookmark, and
// steps that jump between bookmarks while stepped playback is held. It
// publishes the displayed frame for the heads-up display, shows the frame
// rates, the playback speed and the stepped state, and lets the user drag
// the playback range or either end on its range bar. Painting is in
// GlobalTimeControlPaint.cpp.
//
// GUI thread only.
class GlobalTimeControlWidget : public TimeControlBaseWidget
{
    Q_OBJECT

public:
    static constexpr int multiFrameStep = 10;

    GlobalTimeControlWidget(ProjectManager* projectManager, PlaybackControlWidget* playbackControls,
                            QWidget* parent = nullptr);

    void UpdateLayout(int width) override;
    QRect GetRangeHighlightRect() const { return rangeHighlightRect; }
    float GetShownFrameRate() const { return shownFrameRate; }

signals:
    void DisplayFrameChanged();
    void BookmarkSeeked();

public slots:
    void SetFps(float fps, bool forceUpdate = false);
    void SeekTimelineStart();
    void SeekTimelineEnd();
    void SeekRangeStart();
    void SeekRangeEnd();
    void FrameStepBackward();
    void FrameStepForward();
    void MultiFrameStepBackward();
    void MultiFrameStepForward();
    void SeekPreviousEdit();
    void SeekNextEdit();
    void SeekPreviousBookmark();
    void SeekNextBookmark();
    void ToggleCycleBookmarksInRange();
    void SeekPreviousBookmarkOrEdit();
    void SeekNextBookmarkOrEdit();
    void SetPlaybackSpeedMultiplier(float multiplier);
    void SetSteppedPlaybackEnabled(bool enable);
    void OnPlaybackFrameChanged(int playbackFrame) override;

protected:
    void Draw(QPainter* painter) override;
    void OnMouseDrag(int x, Qt::KeyboardModifiers modifiers) override;
    void UpdateRangeMarkers() override;

private:
    void StepToTime(int64_t time, bool audioScrub, bool forward);
    // -1: none.
    int EditTarget(bool next) const;
    int BookmarkTarget(bool next, bool cycle) const;
    void SeekBookmarkOrEdit(bool next);
    void DrawFrameMark(QPainter* painter, int frame, const QColor& lineColor, const QColor& cellColor,
                       const QString& label);
    void DrawTexts(QPainter* painter);

    QRect rangeHighlightRect;
    QPainterPath startMarkerPath;
    QPainterPath endMarkerPath;
    float shownFrameRate = 0.0f;
    float speedMultiplier = 1.0f;
    bool stepped = false;
};
