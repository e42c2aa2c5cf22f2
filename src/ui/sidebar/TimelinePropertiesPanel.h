#pragma once

#include "project/TimelineItem.h"
#include "timeline/Timeline.h"

#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AudioOverrideLineEdit;
class ProjectManager;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Content of the timeline section's "Properties" tab: the properties of the
// engine's primary timeline. It follows AvManager::PrimaryTimelineChanged,
// refreshes its controls from the timeline with their signals blocked (so
// only user edits act), and either calls the project manager, asks the main
// window through signals (range, frame-offset override, pan and zoom), or,
// for the range reset, the audio delay and the two use-source options,
// writes the timeline directly and marks the project modified.
//
// The followed timeline and item are held weakly: the engine may hand over a
// timeline that is deleted before the next change reaches the panel.
//
// GUI thread only.
class TimelinePropertiesPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TimelinePropertiesPanel(ProjectManager* projectManager, QWidget* parent = nullptr);

    Timeline* GetTimeline() const { return primaryTimeline; }
    int GetFrameOffset() const { return frameOffset; }

    // Controls the tests drive.
    QGroupBox* GetSourceInputGroup() const { return sourceInputGroup; }
    QGroupBox* GetAudioOverrideGroup() const { return audioOverrideGroup; }
    QGroupBox* GetRangeGroup() const { return rangeGroup; }
    QGroupBox* GetAudioTrackGroup() const { return audioTrackGroup; }
    QGroupBox* GetAudioDelayGroup() const { return audioDelayGroup; }
    QGroupBox* GetTcOffsetGroup() const { return tcOffsetGroup; }
    QGroupBox* GetPanZoomGroup() const { return panZoomGroup; }
    QGroupBox* GetOptionsGroup() const { return optionsGroup; }
    QLineEdit* GetSourcePathEdit() const { return sourcePathEdit; }
    QLabel* GetSourceRootValue() const { return sourceRootValue; }
    QLabel* GetRelativePathValue() const { return relativePathValue; }
    QCheckBox* GetShowRelativePathCheck() const { return showRelativePathCheck; }
    AudioOverrideLineEdit* GetAudioOverrideEdit() const { return audioOverrideEdit; }
    QPushButton* GetClearAudioOverrideButton() const { return clearAudioOverrideButton; }
    QSpinBox* GetRangeStartSpin() const { return rangeStartSpin; }
    QSpinBox* GetRangeEndSpin() const { return rangeEndSpin; }
    QPushButton* GetRangeResetButton() const { return rangeResetButton; }
    QComboBox* GetAudioTrackCombo() const { return audioTrackCombo; }
    QSpinBox* GetAudioDelaySpin() const { return audioDelaySpin; }
    QPushButton* GetAudioDelayResetButton() const { return audioDelayResetButton; }
    QSpinBox* GetTcOffsetSpin() const { return tcOffsetSpin; }
    QCheckBox* GetTcEnabledCheck() const { return tcEnabledCheck; }
    QPushButton* GetTcResetButton() const { return tcResetButton; }
    QDoubleSpinBox* GetPanXSpin() const { return panXSpin; }
    QDoubleSpinBox* GetPanYSpin() const { return panYSpin; }
    QDoubleSpinBox* GetZoomSpin() const { return zoomSpin; }
    QCheckBox* GetPanZoomEnabledCheck() const { return panZoomEnabledCheck; }
    QPushButton* GetPanZoomResetButton() const { return panZoomResetButton; }
    QCheckBox* GetUseSourceInOutsCheck() const { return useSourceInOutsCheck; }
    QCheckBox* GetUseSourceAudioDelayCheck() const { return useSourceAudioDelayCheck; }

signals:
    void ReplaceSourceRequested(const QUuid& sourceItemId);
    void PlaybackRangeChangeRequested(int startFrame, int endFrame);
    void TimeControlFrameOffsetOverrideChangeRequested(int offsetValue, bool offsetEnabled);
    void PanZoomChangeRequested(QPointF panInterpolation, float zoomFactor, bool enabled);
    void TimelineNameChanged(const QString& name, bool isNonSourceTimeline);
    void VisibilityChanged(bool visible);

public slots:
    void SetTimeline(Timeline* timeline, bool primaryTimelineCleared);
    void ReplaceSource();
    void UpdateSourcePath();
    void SetRelativePathVisible(bool visible);
    void SetAudioOverride(const QUuid& audioOverrideTimelineId);
    void UpdateAudioOverride();
    void ClearAudioOverride();
    void SetPlaybackRange();
    void ResetPlaybackRange();
    void UpdatePlaybackRangeWidgetValues();
    void SetTimeControlFrameOffsetOverride();
    void ResetTimeControlFrameOffsetOverride();
    void UpdateTimeControlFrameOffsetOverrideWidgetValues();
    void OnTimeControlFrameOffsetOverrideChanged();
    void SetPanZoom();
    void ResetPanZoom();
    void UpdatePanZoomWidgetValues();
    void SetAudioTrack(int audioStreamInfoIndex);
    void SetAudioTrackBySender();
    void UpdateAudioTrack();
    void UpdateAudioTrackCmb();
    void SetAudioDelay();
    void ResetAudioDelay();
    void UpdateAudioDelay();
    void SetUseSourceInOuts(bool on);
    void SetUseSourceAudioDelay(bool on);
    void UpdateUseSourcePropertiesInTimeline();
    void OnTimelineNameChanged(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void CreateLayout();
    void CreateConnections();
    void UpdateGroupVisibility();
    // The range boxes after an edit of one of them: the edited end wins and
    // the other follows it, so the range is never turned inside out.
    void ApplyRangeEdit(bool startEdited);
    bool IsSourceTimeline() const;
    bool IsEditedTimeline() const;
    // A direct write that bypassed the undo stack still counts as a change.
    void MarkModified();

    ProjectManager* projectManager = nullptr; // not owned
    QPointer<Timeline> primaryTimeline;
    QPointer<TimelineItem> timelineItem;
    bool followingTimeline = false; // the last change named a timeline
    int frameOffset = 0;

    QGroupBox* sourceInputGroup = nullptr;
    QLineEdit* sourcePathEdit = nullptr;
    QPushButton* replaceButton = nullptr;
    QLabel* sourceRootLabel = nullptr;
    QLabel* sourceRootValue = nullptr;
    QLabel* relativePathLabel = nullptr;
    QLabel* relativePathValue = nullptr;
    QCheckBox* showRelativePathCheck = nullptr;

    QGroupBox* audioOverrideGroup = nullptr;
    AudioOverrideLineEdit* audioOverrideEdit = nullptr;
    QPushButton* clearAudioOverrideButton = nullptr;

    QGroupBox* rangeGroup = nullptr;
    QSpinBox* rangeStartSpin = nullptr;
    QSpinBox* rangeEndSpin = nullptr;
    QPushButton* rangeResetButton = nullptr;

    QGroupBox* audioTrackGroup = nullptr;
    QComboBox* audioTrackCombo = nullptr;

    QGroupBox* audioDelayGroup = nullptr;
    QSpinBox* audioDelaySpin = nullptr;
    QPushButton* audioDelayResetButton = nullptr;

    QGroupBox* tcOffsetGroup = nullptr;
    QSpinBox* tcOffsetSpin = nullptr;
    QPushButton* tcResetButton = nullptr;
    QCheckBox* tcEnabledCheck = nullptr;

    QGroupBox* panZoomGroup = nullptr;
    QDoubleSpinBox* panXSpin = nullptr;
    QDoubleSpinBox* panYSpin = nullptr;
    QDoubleSpinBox* zoomSpin = nullptr;
    QPushButton* panZoomResetButton = nullptr;
    QCheckBox* panZoomEnabledCheck = nullptr;

    QGroupBox* optionsGroup = nullptr;
    QCheckBox* useSourceInOutsCheck = nullptr;
    QCheckBox* useSourceAudioDelayCheck = nullptr;
};
