// TimelinePropertiesPanel: following the primary timeline, refreshing the
// controls and acting on user edits.

#include "ui/sidebar/TimelinePropertiesPanel.h"

#include "app/FileHelpers.h"
#include "engine/AvManager.h"
#include "media/Source.h"
#include "project/ProjectItem.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/AudioOverrideLineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

// False when no timeline is followed, as is IsEditedTimeline, so neither one is the plain negation
// of the other. Slots use the two as guards before they dereference primaryTimeline.
bool TimelinePropertiesPanel::IsSourceTimeline() const
{
    return primaryTimeline && primaryTimeline->IsSourceTimeline();
}

bool TimelinePropertiesPanel::IsEditedTimeline() const
{
    return primaryTimeline && !primaryTimeline->IsSourceTimeline();
}

void TimelinePropertiesPanel::MarkModified()
{
    projectManager->MarkModified();
}

// Moves all connections from the old timeline to the new one, then refreshes every control. The
// pointers are replaced before any update method runs, because those read primaryTimeline and
// timelineItem rather than taking arguments.
void TimelinePropertiesPanel::SetTimeline(Timeline* timeline, bool primaryTimelineCleared)
{
    // A followed timeline deleted meanwhile reads as null: a null change then
    // still refreshes, so nothing shows values of a timeline that is gone.
    if (timeline == primaryTimeline.data() && (timeline || !followingTimeline))
        return;

    using P = TimelinePropertiesPanel;
    // Drops every connection from the old timeline to this panel, so its later changes cannot
    // overwrite the new values. If the timeline was already deleted, the weak pointer is null and
    // Qt has removed the connections itself.
    if (Timeline* old = primaryTimeline.data())
        disconnect(old, nullptr, this, nullptr);
    primaryTimeline = timeline;
    // Kept apart from primaryTimeline, which turns null by itself when the timeline is deleted;
    // this flag still remembers that one was being followed.
    followingTimeline = timeline != nullptr;
    if (timeline) {
        connect(timeline, &Timeline::TimeControlFrameOffsetChanged, this, &P::OnTimeControlFrameOffsetOverrideChanged);
        connect(timeline, &Timeline::PlaybackRangeChanged, this, &P::UpdatePlaybackRangeWidgetValues);
        connect(timeline, &Timeline::AudioOverrideTimelineChanged, this, &P::UpdateAudioOverride);
        connect(timeline, &Timeline::AudioTrackChanged, this, &P::UpdateAudioTrackCmb);
        connect(timeline, &Timeline::PanZoomChanged, this, &P::UpdatePanZoomWidgetValues);
        connect(timeline, &Timeline::UseSourcePropertiesInTimelineChanged, this,
                &P::UpdateUseSourcePropertiesInTimeline);
    }

    // The name belongs to the project item, not the timeline, so it needs its own connection. Only
    // NameChanged is disconnected here.
    if (TimelineItem* oldItem = timelineItem.data())
        disconnect(oldItem, &ProjectItem::NameChanged, this, &P::OnTimelineNameChanged);
    timelineItem = projectManager->GetPrimaryTimelineItem();
    if (TimelineItem* item = timelineItem.data())
        connect(item, &ProjectItem::NameChanged, this, &P::OnTimelineNameChanged);

    // A null timeline without the cleared flag leaves the controls showing their last values.
    // Edits made meanwhile do nothing, since primaryTimeline is already null and the edit slots
    // check it.
    if (!timeline && !primaryTimelineCleared)
        return;

    UpdateGroupVisibility();
    UpdateSourcePath();
    SetRelativePathVisible(showRelativePathCheck->isChecked());
    UpdateAudioOverride();
    UpdatePlaybackRangeWidgetValues();
    UpdateTimeControlFrameOffsetOverrideWidgetValues();
    UpdatePanZoomWidgetValues();
    UpdateAudioTrack();
    UpdateAudioDelay();
    UpdateUseSourcePropertiesInTimeline();

    // Without an item the name is empty and the flag is false, so receivers are told that the
    // previous name no longer applies.
    const TimelineItem* item = timelineItem.data();
    emit TimelineNameChanged(item ? item->GetName() : QString(),
                             item && item->GetType() == ProjectItemType::Timeline);
}

// A source timeline shows its input, and its audio groups if the media has at least one audio
// stream. Any other timeline shows the audio override and the options instead. Range and pan/zoom
// appear for both kinds, and with no timeline all of these are hidden.
void TimelinePropertiesPanel::UpdateGroupVisibility()
{
    const bool any = primaryTimeline;
    const bool source = IsSourceTimeline();
    const Source* media = source ? primaryTimeline->GetSource() : nullptr;
    const bool audio = media && media->GetAudioStreamCount() > 0;
    sourceInputGroup->setVisible(source);
    audioOverrideGroup->setVisible(any && !source);
    rangeGroup->setVisible(any);
    rangeGroup->setTitle(source ? tr("Source In/Out") : tr("Range"));
    audioTrackGroup->setVisible(audio);
    audioDelayGroup->setVisible(audio);
    panZoomGroup->setVisible(any);
    optionsGroup->setVisible(any && !source);
}

// Passes on the item's id, not the timeline's. Without a project item there is nothing to replace
// and no signal is sent.
void TimelinePropertiesPanel::ReplaceSource()
{
    if (timelineItem)
        emit ReplaceSourceRequested(timelineItem->GetId());
}

// Also runs when the project path or the source root changes, as both can alter what is shown for
// the same source. The placeholders are written first, so the early return below cannot leave the
// path of an earlier source on display.
void TimelinePropertiesPanel::UpdateSourcePath()
{
    sourcePathEdit->setText(QString());
    sourcePathEdit->setToolTip(QString());
    sourceRootValue->setText(tr("<not set>"));
    relativePathValue->setText(tr("<not available>"));
    const Source* source = IsSourceTimeline() ? primaryTimeline->GetSource() : nullptr;
    if (!source)
        return;
    const QString absolute = source->GetAbsolutePath();
    sourcePathEdit->setText(absolute);
    sourcePathEdit->setToolTip(absolute);
    // Shows the start of a long path; setText would leave the cursor, and so the visible part, at
    // the end.
    sourcePathEdit->setCursorPosition(0);
    const QString root = FileHelpers::GetEffectiveSourceRootDirPath();
    if (!root.isEmpty())
        sourceRootValue->setText(root);
    const QString relative = source->GetRelativePath();
    // A source without a relative path shows its absolute one, so the placeholder remains only
    // when there is no source.
    relativePathValue->setText(relative.isEmpty() ? absolute : relative);
}

void TimelinePropertiesPanel::SetRelativePathVisible(bool visible)
{
    for (QWidget* widget : {static_cast<QWidget*>(sourceRootLabel), static_cast<QWidget*>(sourceRootValue),
                            static_cast<QWidget*>(relativePathLabel), static_cast<QWidget*>(relativePathValue)})
        widget->setVisible(visible);
}

// The field is not updated here: its text follows the timeline's AudioOverrideTimelineChanged
// through UpdateAudioOverride.
void TimelinePropertiesPanel::SetAudioOverride(const QUuid& audioOverrideTimelineId)
{
    if (IsEditedTimeline())
        projectManager->SetAudioOverride(primaryTimeline, audioOverrideTimelineId);
}

// Sets the owner id before looking up the override, so the field knows its timeline even when no
// override is set. An id that matches no item ends in the same empty field as no override.
void TimelinePropertiesPanel::UpdateAudioOverride()
{
    if (IsEditedTimeline()) {
        audioOverrideEdit->SetOwnerTimelineItemId(timelineItem ? timelineItem->GetId() : QUuid());
        const TimelineItem* overrideItem = projectManager->FindTimelineItem(primaryTimeline->GetAudioOverrideTimelineId());
        if (overrideItem) {
            audioOverrideEdit->setText(overrideItem->GetName());
            audioOverrideEdit->setCursorPosition(0);
            return;
        }
    } else {
        // Nothing to override: drops are refused.
        audioOverrideEdit->SetOwnerTimelineItemId(QUuid());
    }
    audioOverrideEdit->clear();
}

// A null id stands for no override.
void TimelinePropertiesPanel::ClearAudioOverride()
{
    if (IsEditedTimeline())
        projectManager->SetAudioOverride(primaryTimeline, QUuid());
}

// For example, with the boxes at 10 and 30, typing 50 as the start moves the end to 50, while
// typing 5 as the end moves the start to 5. Equal values are left alone and give a range of one
// frame number.
void TimelinePropertiesPanel::ApplyRangeEdit(bool startEdited)
{
    if (!primaryTimeline)
        return;
    if (rangeStartSpin->value() > rangeEndSpin->value()) {
        // The correction is part of the same edit, so it is not announced as a change of its own;
        // the single request below carries both final values.
        const QSignalBlocker blockStart(rangeStartSpin);
        const QSignalBlocker blockEnd(rangeEndSpin);
        if (startEdited)
            rangeEndSpin->setValue(rangeStartSpin->value());
        else
            rangeStartSpin->setValue(rangeEndSpin->value());
    }
    SetPlaybackRange();
}

// The boxes show frames with the offset added, so it is taken off again here. With an offset of
// 100, boxes at 110 and 120 request frames 10 to 20.
void TimelinePropertiesPanel::SetPlaybackRange()
{
    if (primaryTimeline)
        emit PlaybackRangeChangeRequested(rangeStartSpin->value() - frameOffset, rangeEndSpin->value() - frameOffset);
}

// Writes to the timeline directly, then compares the stored settings before and after, so a reset
// that changes nothing does not mark the project modified. The end is compared through its
// setting, not through GetPlaybackRangeEndFrame, which is what the box displays.
void TimelinePropertiesPanel::ResetPlaybackRange()
{
    if (!primaryTimeline)
        return;
    const int start = primaryTimeline->GetPlaybackRangeStartFrame();
    const int end = primaryTimeline->GetPlaybackRangeEndFrameSetting();
    primaryTimeline->SetPlaybackRange(0, -1);
    if (primaryTimeline->GetPlaybackRangeStartFrame() != start
        || primaryTimeline->GetPlaybackRangeEndFrameSetting() != end)
        MarkModified();
}

// frameOffset is refreshed here and used by SetPlaybackRange, so both directions work with the
// same offset. With an offset of 100 and an end frame of 49, the boxes accept 100 to 149.
void TimelinePropertiesPanel::UpdatePlaybackRangeWidgetValues()
{
    const QSignalBlocker blockStart(rangeStartSpin);
    const QSignalBlocker blockEnd(rangeEndSpin);
    if (!primaryTimeline) {
        rangeStartSpin->setValue(0);
        rangeEndSpin->setValue(0);
        return;
    }
    frameOffset = primaryTimeline->GetTimeControlFrameOffset();
    const int last = primaryTimeline->GetEndFrame() + frameOffset;
    // The limits must be set before the values, or setValue would clamp a new value to the limits
    // of the previous timeline or offset.
    rangeStartSpin->setRange(frameOffset, last);
    rangeEndSpin->setRange(frameOffset, last);
    rangeStartSpin->setValue(primaryTimeline->GetPlaybackRangeStartFrame() + frameOffset);
    rangeEndSpin->setValue(primaryTimeline->GetPlaybackRangeEndFrame() + frameOffset);
}

void TimelinePropertiesPanel::SetTimeControlFrameOffsetOverride()
{
    if (primaryTimeline)
        emit TimeControlFrameOffsetOverrideChangeRequested(tcOffsetSpin->value(), tcEnabledCheck->isChecked());
}

void TimelinePropertiesPanel::ResetTimeControlFrameOffsetOverride()
{
    if (primaryTimeline)
        emit TimeControlFrameOffsetOverrideChangeRequested(0, false);
}

// Blocking the check box matters most: its toggled signal would send a change request for a value
// just read from the timeline.
void TimelinePropertiesPanel::UpdateTimeControlFrameOffsetOverrideWidgetValues()
{
    if (!primaryTimeline)
        return;
    const QSignalBlocker blockSpin(tcOffsetSpin);
    const QSignalBlocker blockCheck(tcEnabledCheck);
    tcOffsetSpin->setValue(primaryTimeline->GetTimeControlFrameOffsetOverride());
    tcEnabledCheck->setChecked(primaryTimeline->IsTimeControlFrameOffsetOverrideEnabled());
}

// The range boxes include the offset, so they have to be recomputed together with the offset
// controls.
void TimelinePropertiesPanel::OnTimeControlFrameOffsetOverrideChanged()
{
    UpdatePlaybackRangeWidgetValues();
    UpdateTimeControlFrameOffsetOverrideWidgetValues();
}

// Sends all four values whichever control changed, so the receiver gets a complete state each
// time.
void TimelinePropertiesPanel::SetPanZoom()
{
    if (primaryTimeline)
        emit PanZoomChangeRequested(QPointF(panXSpin->value(), panYSpin->value()), float(zoomSpin->value()),
                                    panZoomEnabledCheck->isChecked());
}

// Only sends the request; the controls change when PanZoomChanged comes back from the timeline.
void TimelinePropertiesPanel::ResetPanZoom()
{
    if (primaryTimeline)
        emit PanZoomChangeRequested(QPointF(0.0, 0.0), 1.0f, false);
}

// Without the blockers, setting X would at once request a change that pairs the new X with the old
// Y and zoom, before the remaining boxes are filled.
void TimelinePropertiesPanel::UpdatePanZoomWidgetValues()
{
    const QSignalBlocker blockX(panXSpin);
    const QSignalBlocker blockY(panYSpin);
    const QSignalBlocker blockZoom(zoomSpin);
    const QSignalBlocker blockCheck(panZoomEnabledCheck);
    const QPointF pan = primaryTimeline ? primaryTimeline->GetPanInterpolation() : QPointF();
    panXSpin->setValue(pan.x());
    panYSpin->setValue(pan.y());
    zoomSpin->setValue(primaryTimeline ? primaryTimeline->GetZoomFactor() : 0.0);
    panZoomEnabledCheck->setChecked(primaryTimeline && primaryTimeline->IsPanZoomEnabled());
}

void TimelinePropertiesPanel::SetAudioTrack(int audioStreamInfoIndex)
{
    if (IsSourceTimeline())
        projectManager->SetAudioTrack(primaryTimeline, audioStreamInfoIndex);
}

// sender() is set only while a signal is being delivered, so calling this method directly does
// nothing. An empty box has no item data, which makes toInt report failure, and no track is set.
void TimelinePropertiesPanel::SetAudioTrackBySender()
{
    if (sender() != audioTrackCombo)
        return;
    bool ok = false;
    const int index = audioTrackCombo->currentData(Qt::UserRole).toInt(&ok);
    if (ok && IsSourceTimeline())
        projectManager->SetAudioTrack(primaryTimeline, index);
}

void TimelinePropertiesPanel::UpdateAudioTrack()
{
    // Clearing the box and adding the first item both change the current index. Unblocked, that
    // would reach SetAudioTrackBySender and set a track the user never chose.
    const QSignalBlocker block(audioTrackCombo);
    audioTrackCombo->clear();
    if (!IsSourceTimeline())
        return;
    int current = -1;
    for (const AudioTrackEntry& entry : projectManager->GetAudioTrackEntries()) {
        QString text = entry.detail;
        // A track with a label reads like "detail - [label]", one without it shows the detail
        // alone.
        if (!entry.label.isEmpty())
            text += QStringLiteral(" - [%1]").arg(entry.label);
        // The stream index travels as item data, which is where SetAudioTrackBySender reads it
        // back.
        audioTrackCombo->addItem(text, entry.index);
        if (entry.current)
            current = entry.index;
    }
    if (current >= 0)
        audioTrackCombo->setCurrentIndex(current);
}

// Moves the selection without rebuilding the entries. A negative index leaves the selection as it
// is.
void TimelinePropertiesPanel::UpdateAudioTrackCmb()
{
    if (!primaryTimeline)
        return;
    const int index = primaryTimeline->GetSourceAudioStreamIndex();
    if (index >= 0) {
        const QSignalBlocker block(audioTrackCombo);
        audioTrackCombo->setCurrentIndex(index);
    }
}

// The box holds milliseconds and the timeline a value 1000 times larger, so 40 is stored as 40000.
// editingFinished also fires when focus leaves an unchanged box, hence the comparison before
// marking the project modified.
void TimelinePropertiesPanel::SetAudioDelay()
{
    if (!IsSourceTimeline())
        return;
    const int64_t before = primaryTimeline->GetSourceAudioDelay();
    primaryTimeline->SetSourceAudioDelay(int64_t(audioDelaySpin->value()) * 1000);
    if (primaryTimeline->GetSourceAudioDelay() != before)
        MarkModified();
    // Reads the value back, so the box shows what the timeline holds after the write.
    UpdateAudioDelay();
}

void TimelinePropertiesPanel::ResetAudioDelay()
{
    if (!IsSourceTimeline())
        return;
    const int64_t before = primaryTimeline->GetSourceAudioDelay();
    primaryTimeline->SetSourceAudioDelay(0);
    if (before != 0)
        MarkModified();
    UpdateAudioDelay();
}

void TimelinePropertiesPanel::UpdateAudioDelay()
{
    if (!primaryTimeline)
        return;
    const QSignalBlocker block(audioDelaySpin);
    audioDelaySpin->setValue(int(primaryTimeline->GetSourceAudioDelay() / 1000));
}

// The comparison with the current state keeps a call that changes nothing from marking the project
// modified; SetUseSourceAudioDelay does the same.
void TimelinePropertiesPanel::SetUseSourceInOuts(bool on)
{
    if (!primaryTimeline || primaryTimeline->IsUseSourceInOutEnabled() == on)
        return;
    primaryTimeline->SetUseSourceInOutEnabled(on);
    MarkModified();
}

void TimelinePropertiesPanel::SetUseSourceAudioDelay(bool on)
{
    if (!primaryTimeline || primaryTimeline->IsUseSourceAudioDelayEnabled() == on)
        return;
    primaryTimeline->SetUseSourceAudioDelayEnabled(on);
    MarkModified();
}

// With no timeline both boxes are cleared, replacing the checked state they were created with.
void TimelinePropertiesPanel::UpdateUseSourcePropertiesInTimeline()
{
    const QSignalBlocker blockInOut(useSourceInOutsCheck);
    const QSignalBlocker blockDelay(useSourceAudioDelayCheck);
    useSourceInOutsCheck->setChecked(primaryTimeline && primaryTimeline->IsUseSourceInOutEnabled());
    useSourceAudioDelayCheck->setChecked(primaryTimeline && primaryTimeline->IsUseSourceAudioDelayEnabled());
}

// Forwards a rename of the followed item with the same flag as SetTimeline, so receivers can treat
// both cases alike.
void TimelinePropertiesPanel::OnTimelineNameChanged(const QString& name)
{
    emit TimelineNameChanged(name, timelineItem && timelineItem->GetType() == ProjectItemType::Timeline);
}
