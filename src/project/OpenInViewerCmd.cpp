/*
 * Both directions end in one display step that pauses the engine, then either decodes an item's
 * timeline into an output or ends that output's decoding. Items are kept as ids, not pointers, so
 * each step looks them up again.
 */
#include "project/OpenInViewerCmd.h"

#include "engine/AvManager.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Timeline.h"

OpenInViewerCmd::OpenInViewerCmd(Project* project, AvManager* engine, const QUuid& itemId,
                                 int outputId, bool keepViewerFrame)
    : project(project)
    , engine(engine)
    , itemId(itemId)
    , outputId(outputId)
    , keepViewerFrame(keepViewerFrame)
{
    setText(QStringLiteral("OpenInViewer"));
}

void OpenInViewerCmd::Show(const QUuid& id, int output)
{
    if (!project || !engine)
        return;
    engine->Pause(DecodeBias::None);
    const TimelineItem* item = project->FindTimelineItem(id, true);
    // An id that no longer names an item clears the output, as a null id does.
    if (!item)
        engine->EndDecodingTask(output, true, true);
    else
        engine->DecodeTimeline(item->GetTimeline(), output, true, true, keepViewerFrame);
}

void OpenInViewerCmd::redo()
{
    if (!project || !engine)
        return;
    const undosupport::StepGuard guard;
    // Must run before Show changes the outputs, and only once, so later redos keep the first
    // answer.
    if (!recorded) {
        // Recorded for a null id as well, so that undoing a cleared output
        // shows again what it showed.
        if (const TimelineItem* item = project->FindTimelineItem(itemId, true))
            previousOutputId = item->GetTimeline()->GetOutputId();
        const TimelineItem* previous = project->FindItemByOutputId(outputId);
        previousItemId = previous ? previous->GetId() : QUuid();
        recorded = true;
    }
    Show(itemId, outputId);
}

void OpenInViewerCmd::undo()
{
    if (!project || !engine)
        return;
    const undosupport::StepGuard guard;
    Show(previousItemId, outputId);
    // With the item in output 0 and another in 1, opening it in 1 records 0 and the other's id;
    // undo refills 1, then 0.
    if (previousOutputId >= 0)
        Show(itemId, previousOutputId);
}
