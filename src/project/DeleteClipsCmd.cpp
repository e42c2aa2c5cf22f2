/*
 * Keeps three lists in step: clip k in keptClips came from indices[k] and had the source
 * sourceIds[k]. Redo fills them, and undo reads them to relink the clips and put them back. An
 * empty keptClips means there is nothing to undo.
 */
#include "project/DeleteClipsCmd.h"

#include "media/Source.h"
#include "project/Project.h"
#include "project/TimelineItem.h"
#include "project/UndoCommandSupport.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include <algorithm>

DeleteClipsCmd::DeleteClipsCmd(Project* project, const QUuid& timelineItemId, const QList<int>& indices)
    : project(project)
    , timelineItemId(timelineItemId)
    , indices(indices)
{
    // Sorted and without repeats, so 4, 1, 4 becomes 1, 4 and no clip is asked for twice.
    std::sort(this->indices.begin(), this->indices.end());
    this->indices.erase(std::unique(this->indices.begin(), this->indices.end()), this->indices.end());
}

DeleteClipsCmd::~DeleteClipsCmd()
{
    qDeleteAll(keptClips);
}

void DeleteClipsCmd::redo()
{
    if (!keptClips.isEmpty())
        return;
    Timeline* timeline = undosupport::FindTimeline(project, timelineItemId, false);
    if (!timeline)
        return;
    const int count = timeline->GetClipCount();
    QList<int> valid;
    for (int index : std::as_const(indices))
        if (index >= 0 && index < count)
            valid.append(index);
    keptClips = timeline->RemoveClips(valid, true);
    if (keptClips.size() != valid.size()) { // a source timeline: nothing taken
        qDeleteAll(keptClips);
        keptClips.clear();
        return;
    }
    // Narrowed to what was taken: with 5 clips, 1, 4, 7 becomes 1, 4, which matches keptClips one
    // for one.
    indices = valid;
    sourceIds.clear();
    for (const Clip* clip : std::as_const(keptClips))
        sourceIds.append(clip->GetSource() ? clip->GetSource()->GetId() : QUuid());
}

void DeleteClipsCmd::undo()
{
    if (keptClips.isEmpty())
        return;
    Timeline* timeline = undosupport::TimelineForReturningClips(project, timelineItemId);
    if (!timeline)
        return;
    QList<QPair<int, Clip*>> placed;
    placed.reserve(keptClips.size());
    for (int k = 0; k < keptClips.size(); ++k) {
        undosupport::RelinkClip(project, keptClips[k], sourceIds[k]);
        // Indices count positions before the removal: A B C D less 1 and 3 is A C, and B at 1,
        // then D at 3, restores it.
        placed.append({indices[k], keptClips[k]});
    }
    timeline->InsertClips(placed, true);
    keptClips.clear();
}
