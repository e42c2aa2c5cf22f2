#pragma once

#include "ui/controls/TimeControlBaseWidget.h"

// The time bar over the playback range only, stretched over its width with a
// handle area at each end. Dragging a handle moves that end by whole frames
// at a fixed number of pixels per frame (5; 1 with Control, 20 with Shift),
// so the range can be trimmed precisely; the whole drag is one undo step.
// Pressing on the ruler scrubs within the range. Its frame numbers follow its
// own format or, while the match-global setting is on, the global bar's.
//
// GUI thread only.
class RangeTimeControlWidget : public TimeControlBaseWidget
{
    Q_OBJECT

public:
    RangeTimeControlWidget(ProjectManager* projectManager, PlaybackControlWidget* playbackControls,
                           QWidget* parent = nullptr);

    int GetDisplayStartFrame() const override { return rangeStartFrame; }
    int GetDisplayEndFrame() const override { return rangeEndFrame; }
    void UpdateLayout(int width) override;

public slots:
    void OnGlobalDisplayFormatChanged(TimeControlDisplayFormat format);

protected:
    void Draw(QPainter* painter) override;
    void OnMouseDrag(int x, Qt::KeyboardModifiers modifiers) override;
    void UpdateCursor() override;

private:
    void DrawFrameMark(QPainter* painter, int frame, const QColor& lineColor, const QColor& cellColor,
                       const QString& label);
};
