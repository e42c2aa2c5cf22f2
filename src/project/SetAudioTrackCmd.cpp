/*
 * Swaps the audio stream index of a timeline, found by item id on each step, with the stored one.
 */
#include "project/SetAudioTrackCmd.h"

#include "project/Project.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

SetAudioTrackCmd::SetAudioTrackCmd(Project* project, const QUuid& sourceItemId, int audioTrackIndex)
    : project(project)
    , sourceItemId(sourceItemId)
    , audioTrackIndex(audioTrackIndex)
{
}

void SetAudioTrackCmd::Exchange()
{
    Timeline* timeline = undosupport::FindTimeline(project, sourceItemId, true);
    if (!timeline)
        return;
    // With 2 stored and 0 current, redo passes 2 and keeps 0 for undo.
    const int current = timeline->GetSourceAudioStreamIndex();
    timeline->SetSourceAudioStreamIndex(audioTrackIndex);
    audioTrackIndex = current;
}
