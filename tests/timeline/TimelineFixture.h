#pragma once

// Timelines of hand-probed sources for the timeline tests, and a recorder of
// the order in which a timeline's signals arrive.

#include "timeline/Clip.h"
#include "timeline/Timeline.h"

#include "MediaModelFixture.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace fixture {

// Owns the MediaSource clips whose sources the timelines' Media clips share.
class SourcePool
{
public:
    Clip* Owner(double fps, int frames, bool audio = false)
    {
        owners.emplace_back(
            MakeSourceClip(files, QStringLiteral("s%1.mov").arg(owners.size()), fps, frames, audio));
        return owners.back().get();
    }

    // An editable timeline with one Media clip per (fps, frames) pair.
    std::unique_ptr<Timeline> MakeTimeline(const QList<QPair<double, int>>& clips)
    {
        auto timeline = std::make_unique<Timeline>();
        for (const auto& [fps, frames] : clips)
            timeline->InsertClip(new Clip(Owner(fps, frames)), -1, false);
        return timeline;
    }

    // A probed source timeline.
    std::unique_ptr<Timeline> MakeSourceTimeline(double fps, int frames)
    {
        auto timeline = std::make_unique<Timeline>(
            files.Make(QStringLiteral("src%1.mov").arg(++sourceCount)), QString(), QUuid());
        ProbeByHand(timeline->GetSource(), fps, frames);
        return timeline;
    }

    MediaFiles files;

private:
    std::vector<std::unique_ptr<Clip>> owners;
    int sourceCount = 0;
};

// The names of the timeline's signals in the order they were emitted.
class SignalOrder
{
public:
    explicit SignalOrder(Timeline* t)
    {
        Watch(t, &Timeline::TimelineUpdated, "TimelineUpdated");
        Watch(t, &Timeline::MasterTrackEdited, "MasterTrackEdited");
        Watch(t, &Timeline::EndTimeChanged, "EndTimeChanged");
        Watch(t, &Timeline::PlaybackRangeChanged, "PlaybackRangeChanged");
        Watch(t, &Timeline::TimeControlFrameOffsetChanged, "TimeControlFrameOffsetChanged");
        Watch(t, &Timeline::AudioOverrideTimelineChanged, "AudioOverrideTimelineChanged");
        Watch(t, &Timeline::AudioTrackChanged, "AudioTrackChanged");
        Watch(t, &Timeline::PanZoomChanged, "PanZoomChanged");
        Watch(t, &Timeline::UseSourcePropertiesInTimelineChanged, "UseSourcePropertiesInTimelineChanged");
        Watch(t, &Timeline::BookmarksChanged, "BookmarksChanged");
        Watch(t, &Timeline::FrameBookmarkNoteChanged, "FrameBookmarkNoteChanged");
    }
    QStringList names;

private:
    template <typename Signal>
    void Watch(Timeline* t, Signal signal, const char* name)
    {
        QObject::connect(t, signal, t, [this, name] { names << QString::fromLatin1(name); });
    }
};

} // namespace fixture
