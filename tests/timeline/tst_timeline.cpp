/*
 * Checks how a timeline answers edits: playback range, clips, bookmarks and notes, source
 * settings, offsets and the background annotation. A test builds a timeline, from the shared pool
 * or directly, changes it and compares the getters with the signals that were sent. QSignalSpy
 * counts signals and keeps their arguments, while SignalOrder records the names in the order they
 * arrive. Both see only what happens after they are attached, so set-up that must not count comes
 * before them. A timeline made from a single source passes its range on to that source as the cut
 * range and refuses edits to its clips.
 */
#include "app/ProjectValues.h"
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "timeline/RangeBookmark.h"
#include "media/Source.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include "TimelineFixture.h"

#include <QSignalSpy>
#include <QtTest>

using fixture::SignalOrder;
using fixture::SourcePool;

class TestTimeline : public QObject
{
    Q_OBJECT

private:
    // QtTest runs the slots on one object, so the pool is shared by all the tests and outlives the
    // timelines, which are local to each slot.
    SourcePool pool;

private slots:
    void playbackRange_data()
    {
        // The first two columns are what is asked for, the next two what must be stored, and the
        // last the end time in microseconds that the getter and the signal must give.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("storedStart");
        QTest::addColumn<int>("storedEnd"); // -1: open
        QTest::addColumn<qint64>("signalEnd");

        // 25 fps, 100 frames: frame f starts at f * 40,000 µs; the end time is 3,999,999.
        QTest::newRow("inside") << 10 << 50 << 10 << 50 << qint64(2039999);
        // Frame 99 is the last of 100, so the end is stored as open, not as 99.
        QTest::newRow("to the last frame") << 10 << 99 << 10 << -1 << qint64(3999999);
        // Both ends are limited to the timeline, which gives 0 and open. That is the range a new
        // timeline already has, so this row expects no signal.
        QTest::newRow("beyond both ends") << -5 << 200 << 0 << -1 << qint64(3999999);
        QTest::newRow("open end") << 50 << -1 << 50 << -1 << qint64(3999999);
        // The ends are swapped to 10 and 50. The end time is the last microsecond of frame 50: 51
        // * 40,000 - 1 = 2,039,999.
        QTest::newRow("reversed") << 50 << 10 << 10 << 50 << qint64(2039999);
        // Swapping comes first, giving 30 to 200, and then 200 lies past the last frame and
        // becomes open.
        QTest::newRow("reversed past the end") << 200 << 30 << 30 << -1 << qint64(3999999);
        // Start and end are both inclusive, so one frame is a valid range. It ends at 8 * 40,000 -
        // 1 = 319,999.
        QTest::newRow("single frame") << 7 << 7 << 7 << 7 << qint64(319999);
    }

    void playbackRange()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, storedStart);
        QFETCH(int, storedEnd);
        QFETCH(qint64, signalEnd);
        // Two clips of the same rate make up the 100 frames, so a range such as 10 to 99 crosses
        // the border at frame 60.
        auto timeline = pool.MakeTimeline({{25.0, 60}, {25.0, 40}});
        QSignalSpy changed(timeline.get(), &Timeline::PlaybackRangeChanged);
        timeline->SetPlaybackRange(start, end);
        QCOMPARE(timeline->GetPlaybackRangeStartFrame(), storedStart);
        QCOMPARE(timeline->GetPlaybackRangeEndFrameSetting(), storedEnd);
        // The setting keeps -1 for an open end, while this getter resolves it to the last frame,
        // 99.
        QCOMPARE(timeline->GetPlaybackRangeEndFrame(), storedEnd < 0 ? 99 : storedEnd);
        QCOMPARE(timeline->GetPlaybackRangeStartTime(), qint64(storedStart) * 40000);
        QCOMPARE(timeline->GetPlaybackRangeEndTime(), signalEnd);
        QVERIFY(timeline->GetPlaybackRangeStartFrame() <= timeline->GetPlaybackRangeEndFrame());
        // Only a real change is signalled, and 0 to open is the state before the call.
        const int expectedSignals = (storedStart == 0 && storedEnd < 0) ? 0 : 1;
        QCOMPARE(changed.count(), expectedSignals);
        // The signal carries times in microseconds, not frame numbers.
        if (expectedSignals) {
            QCOMPARE(changed.first().at(0).value<qint64>(), qint64(storedStart) * 40000);
            QCOMPARE(changed.first().at(1).value<qint64>(), signalEnd);
        }
        timeline->SetPlaybackRange(start, end); // the same again: nothing
        QCOMPARE(changed.count(), expectedSignals);
    }

    void sourceTimelineRangeIsTheCutRange()
    {
        auto timeline = pool.MakeSourceTimeline(25.0, 100);
        Source* source = timeline->GetSource();
        QVERIFY(timeline->IsSourceTimeline());
        QSignalSpy cut(source, &Source::CutInOutChanged);
        timeline->SetPlaybackRange(10, 50);
        QCOMPARE(source->GetCutInFrame(), 10);
        QCOMPARE(source->GetCutOutFrame(), 50);
        // One call moved both cut points, and the source reports each of them with its own signal.
        QCOMPARE(cut.count(), 2);
        // The clip of a source timeline still shows the whole source.
        QCOMPARE(timeline->GetFrameCount(), 100);

        // A reversed range never turns the cut range inside out.
        timeline->SetPlaybackRange(80, 60);
        // The ends are swapped before they reach the source, so the cut-in is 60 and the cut-out
        // 80.
        QCOMPARE(source->GetCutInFrame(), 60);
        QCOMPARE(source->GetCutOutFrame(), 80);
        QCOMPARE(timeline->GetPlaybackRangeStartFrame(), 60);
        QCOMPARE(timeline->GetPlaybackRangeEndFrame(), 80);

        // Moving the range wholly past the old cut-out keeps the two in step.
        timeline->SetPlaybackRange(90, 95);
        // The new start 90 lies past the old cut-out 80. If the cut-in were written first it would
        // meet that old limit, yet both values have to arrive as given.
        QCOMPARE(source->GetCutInFrame(), 90);
        QCOMPARE(source->GetCutOutFrame(), 95);
        // This is the opposite case: the new end 8 lies before the old cut-in 90, so writing the
        // cut-out first would meet the limit. No single fixed order suits both moves.
        timeline->SetPlaybackRange(5, 8);
        QCOMPARE(source->GetCutInFrame(), 5);
        QCOMPARE(source->GetCutOutFrame(), 8);

        timeline->SetPlaybackRange(0, 99);
        // Frames 0 to 99 are the whole source, which has to count as no cut at all.
        QVERIFY(source->HasFullRange());
    }

    void rangeFollowsTrackChanges()
    {
        // The first clip covers frames 0 to 40, so without the second one both the range end 50
        // and the playback frame 80 lie outside.
        auto timeline = pool.MakeTimeline({{25.0, 41}, {25.0, 59}});
        timeline->SetPlaybackRange(10, 50);
        timeline->SetPlaybackFrame(80);
        SignalOrder order(timeline.get());
        QSignalSpy range(timeline.get(), &Timeline::PlaybackRangeChanged);
        QSignalSpy end(timeline.get(), &Timeline::EndTimeChanged);
        // RemoveClip hands the clip to the caller, who has to delete it.
        delete timeline->RemoveClip(1);
        QCOMPARE(timeline->GetEndFrame(), 40);
        // A range whose end no longer exists is reset to the whole timeline. It isn't shortened to
        // 10 to 40.
        QCOMPARE(timeline->GetPlaybackRangeStartFrame(), 0);
        QCOMPARE(timeline->GetPlaybackRangeEndFrameSetting(), -1);
        // The playback position moves back to the new end time, 41 * 40,000 - 1 = 1,639,999.
        QCOMPARE(timeline->GetPlaybackTime(), timeline->GetEndTime());
        QCOMPARE(end.count(), 1);
        QCOMPARE(end.first().at(0).value<qint64>(), qint64(1639999));
        // The last signal is read because the final range is what counts, however many came before
        // it.
        QCOMPARE(range.last().at(0).value<qint64>(), qint64(0));
        QCOMPARE(range.last().at(1).value<qint64>(), qint64(1639999));
        // Only the last four names are compared, so other signals may come first. The new end time
        // is announced before the range that depends on it, and the general notices follow.
        QCOMPARE(order.names.mid(order.names.size() - 4),
                 QStringList({"EndTimeChanged", "PlaybackRangeChanged", "TimelineUpdated", "MasterTrackEdited"}));
    }

    void rangeTimesFollowTheLayout()
    {
        // 20 frames at 25 fps, then 20 at 50 fps; the range 25..30 lies in the
        // second clip until the clips swap places.
        auto timeline = pool.MakeTimeline({{25.0, 20}, {50.0, 20}});
        // Frame 25 is the sixth frame of the second clip: 20 * 40,000 for the first clip plus 5 *
        // 20,000 gives 900,000.
        timeline->SetPlaybackRange(25, 30);
        QCOMPARE(timeline->GetPlaybackRangeStartTime(), qint64(800000 + 5 * 20000));
        QSignalSpy range(timeline.get(), &Timeline::PlaybackRangeChanged);
        const QList<QUuid> ids = timeline->GetClipIds();
        // After the swap the 50 fps clip comes first and takes 400,000 microseconds. Frame 25 then
        // starts at 600,000, and frame 30 ends at 839,999.
        timeline->SetClipOrder({ids[1], ids[0]});
        QCOMPARE(timeline->GetPlaybackRangeStartTime(), qint64(400000 + 5 * 40000));
        QCOMPARE(timeline->GetPlaybackRangeEndTime(), qint64(400000 + 11 * 40000 - 1));
        // The frame numbers of the range stayed the same, but its times moved, so the signal must
        // still be sent.
        QCOMPARE(range.last().at(0).value<qint64>(), timeline->GetPlaybackRangeStartTime());
    }

    void rangeBookmarks()
    {
        auto timeline = pool.MakeTimeline({{25.0, 20}});
        QSignalSpy changed(timeline.get(), &Timeline::BookmarksChanged);
        // The result is the index at which the bookmark was put into the list, which is sorted by
        // start and then by end.
        QCOMPARE(timeline->AddRangeBookmark(5, 9), 0);
        QCOMPARE(timeline->AddRangeBookmark(2, 7), 0);
        // A reversed pair is kept as given, unlike a playback range. It goes after {2, 7} and,
        // since 3 is less than 9, before {5, 9}.
        QCOMPARE(timeline->AddRangeBookmark(5, 3), 1);
        // A pair that is already there gives -1 and no notice, so the count below is 3 after four
        // calls.
        QCOMPARE(timeline->AddRangeBookmark(5, 9), -1);
        QCOMPARE(changed.count(), 3);
        QList<QPair<int, int>> ranges;
        for (const RangeBookmark* r : timeline->GetRangeBookmarks())
            ranges.append({r->startFrame, r->endFrame});
        QCOMPARE(ranges, (QList<QPair<int, int>>{{2, 7}, {5, 3}, {5, 9}}));
        QVERIFY(timeline->HasRangeBookmark(5, 3));
        // A lookup needs the exact pair, with start and end in the order they were added.
        QVERIFY(!timeline->HasRangeBookmark(3, 5));
        QVERIFY(timeline->RemoveRangeBookmark(5, 3));
        QVERIFY(!timeline->RemoveRangeBookmark(5, 3));
        // The removal that found nothing sent no notice.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(timeline->GetRangeBookmarks().size(), 2);

        // Many at once: the list one by one would give, with one notice.
        QList<QPair<int, int>> added{{9, 9}, {2, 7}, {0, 4}, {9, 9}, {5, 9}, {3, 1}, {-4, 2}};
        QList<QPair<int, int>> expected;
        {
            // A second timeline starts with the two bookmarks the first still has and takes the
            // same pairs singly. Plain numbers are kept from it, because its bookmarks go when it
            // does at the end of this block.
            auto oneByOne = pool.MakeTimeline({{25.0, 20}});
            oneByOne->AddRangeBookmark(2, 7);
            oneByOne->AddRangeBookmark(5, 9);
            for (const auto& [start, end] : std::as_const(added))
                oneByOne->AddRangeBookmark(start, end);
            for (const RangeBookmark* r : oneByOne->GetRangeBookmarks())
                expected.append({r->startFrame, r->endFrame});
        }
        // {2, 7} and {5, 9} are already there and {9, 9} is given twice, so four of the seven
        // pairs are new.
        QCOMPARE(timeline->AddRangeBookmarks(added), 4);
        QCOMPARE(changed.count(), 5);
        ranges.clear();
        for (const RangeBookmark* r : timeline->GetRangeBookmarks())
            ranges.append({r->startFrame, r->endFrame});
        QCOMPARE(ranges, expected);
        QCOMPARE(timeline->AddRangeBookmarks({{2, 7}, {9, 9}}), 0); // all there: no notice
        QCOMPARE(changed.count(), 5);
    }

    void panZoom()
    {
        Timeline timeline;
        QSignalSpy changed(&timeline, &Timeline::PanZoomChanged);
        timeline.SetPanZoom(true, 1.5, -2.0, 0.5f);
        // Each pan coordinate is limited to -1 to 1, and the zoom factor to 1 to 4, so 0.5 becomes
        // 1.0.
        QCOMPARE(timeline.GetPanInterpolation(), QPointF(1.0, -1.0));
        QCOMPARE(timeline.GetZoomFactor(), 1.0f);
        QVERIFY(timeline.IsPanZoomEnabled());
        timeline.SetPanZoom(false, 0.25, 0.5, 4.5f);
        QCOMPARE(timeline.GetZoomFactor(), 4.0f);
        timeline.SetPanZoom(false, 0.25, 0.5, 4.5f); // signals even without a change
        QCOMPARE(changed.count(), 3);
        // The signal carries the limited values, not those passed in: zoom 4.5 arrives as 4.0.
        QCOMPARE(changed.last().at(0).toPointF(), QPointF(0.25, 0.5));
        QCOMPARE(changed.last().at(1).toFloat(), 4.0f);
        QCOMPARE(changed.last().at(2).toBool(), false);
    }

    void frameBookmarks()
    {
        auto timeline = pool.MakeTimeline({{25.0, 5}, {25.0, 5}});
        SignalOrder order(timeline.get());
        // The result is the number of bookmarks added. Frame 3 is given twice but counts once, and
        // the whole call sends one notice.
        QCOMPARE(timeline->AddFrameBookmarks({3, 3, 7}), 2);
        QCOMPARE(order.names, QStringList({"BookmarksChanged"}));
        QCOMPARE(timeline->AddFrameBookmarks({3, 7}), 0);
        // The timeline has frames 0 to 9, so frame 20 is refused with -1 and no notice.
        QCOMPARE(timeline->AddFrameBookmark(20), -1);
        QCOMPARE(order.names.size(), 1);

        // Frame 4 has no bookmark. Setting a note doesn't create one, and nothing is signalled.
        timeline->SetFrameBookmarkNote(4, "nothing here", 1);
        QCOMPARE(order.names.size(), 1);
        timeline->SetFrameBookmarkNote(7, "*note*", 2);
        // The general notice comes before the one for the note itself.
        QCOMPARE(order.names.mid(1), QStringList({"BookmarksChanged", "FrameBookmarkNoteChanged"}));
        QCOMPARE(timeline->GetFrameBookmark(7)->noteLabel, 2);

        // Taking a bookmark passes its ownership to the caller, here to the unique_ptr. A second
        // take of the same frame gives null and no notice.
        std::unique_ptr<FrameBookmark> taken(timeline->TakeFrameBookmark(3));
        QVERIFY(taken);
        QCOMPARE(timeline->TakeFrameBookmark(3), nullptr);
        QCOMPARE(order.names.size(), 4);
        QCOMPARE(timeline->GetFrameBookmarks().size(), 1);
        // The record goes back in at another frame, and release() gives up ownership with it. Its
        // index is 0 because frame 1 comes before frame 7.
        QCOMPARE(timeline->AddFrameBookmark(1, taken.release()), 0);
    }

    // Many frames in any order merge into each clip's sorted list with
    // their timeline frames set; a batch holds every notice back to its end,
    // then sends BookmarksChanged once and each changed note's frame once.
    void bookmarkBatches()
    {
        auto timeline = pool.MakeTimeline({{25.0, 5}, {25.0, 5}});
        QVERIFY(timeline->AddFrameBookmark(6) >= 0);
        // Frame 6 is already there, 1 is given twice, and 42 and -3 lie outside the ten frames.
        // That leaves 9, 1, 4 and 0.
        QCOMPARE(timeline->AddFrameBookmarks({9, 1, 6, 4, 1, 0, 42, -3}), 4);
        QList<int> frames;
        for (const FrameBookmark* bookmark : timeline->GetFrameBookmarks())
            frames.append(bookmark->timelineFrame);
        QCOMPARE(frames, (QList<int>{0, 1, 4, 6, 9}));
        QCOMPARE(timeline->GetFrameBookmark(9)->frame, 4); // second clip, its source frame 4

        SignalOrder order(timeline.get());
        QSignalSpy notes(timeline.get(), &Timeline::FrameBookmarkNoteChanged);
        // Batches nest, so the notices wait for the outer end. The calls are static and name no
        // timeline.
        Timeline::BeginBookmarkBatch();
        Timeline::BeginBookmarkBatch();
        timeline->SetFrameBookmarkNote(9, "b", 1);
        timeline->SetFrameBookmarkNote(1, "a", 1);
        timeline->SetFrameBookmarkNote(9, "c", 1);
        delete timeline->TakeFrameBookmark(4);
        timeline->AddRangeBookmark(1, 3);
        Timeline::EndBookmarkBatch();
        // Ending the inner batch must not send anything yet.
        QVERIFY(order.names.isEmpty());
        Timeline::EndBookmarkBatch();
        // Three note changes touched two frames, so two note notices follow the general one. They
        // come in frame order, 1 and then 9, not in the order of the edits.
        QCOMPARE(order.names, QStringList({"BookmarksChanged", "FrameBookmarkNoteChanged", "FrameBookmarkNoteChanged"}));
        QCOMPARE(notes.at(0).at(0).toInt(), 1);
        QCOMPARE(notes.at(1).at(0).toInt(), 9);
        Timeline::EndBookmarkBatch(); // one too many does nothing
        // This notice arrives at once, which shows that the extra end left no batch count behind:
        // three names before, four now.
        timeline->EmitBookmarksChanged();
        QCOMPARE(order.names.size(), 4);
    }

    void notesAsPlainText()
    {
        // The keys below are frame plus this offset, so a different value has to fail here first
        // and not as wrong keys.
        QCOMPARE(projectvalues::projectTimeControlFrameOffset, 1);
        Clip* owner = pool.Owner(25.0, 30);
        auto timeline = std::make_unique<Timeline>();
        // The new clip uses the owner's source, which is why cutting that source below also
        // shortens this clip. Index -1 appends.
        timeline->InsertClip(new Clip(owner), -1);
        timeline->AddFrameBookmark(0);
        timeline->AddFrameBookmark(12);
        timeline->AddFrameBookmark(20);
        timeline->AddFrameBookmark(25);
        timeline->SetFrameBookmarkNote(0, "# Heading\n\n**bold** and _soft_", 0);
        timeline->SetFrameBookmarkNote(12, "- first\n- second", 0);
        timeline->SetFrameBookmarkNote(20, "hidden one", 0);
        timeline->SetFrameBookmarkNote(25, "hidden two", 0);
        // Cut the source so that frames 20 and 25 fall outside the clip.
        owner->GetSource()->SetCutOutFrame(19);
        // Bookmarks outside the cut stay in the list. Only the notes map leaves them out.
        QCOMPARE(timeline->GetFrameBookmarks().size(), 4);

        QMap<int, QString> notes = timeline->GetFrameBookmarkNotesPlainText();
        // Keys are shown frame numbers: 0 + 1 and 12 + 1.
        QCOMPARE(notes.keys(), QList<int>({1, 13}));
        // Markup is gone, and the blank line between the two blocks becomes a single line break.
        QCOMPARE(notes.value(1), QStringLiteral("Heading\nbold and soft"));
        QVERIFY(!notes.value(13).contains('-'));
        QVERIFY(notes.value(13).contains("first") && notes.value(13).contains("second"));

        // The override replaces the project offset and isn't added to it, so frame 12 gets key
        // 112.
        timeline->SetTimeControlFrameOffsetOverride(100, true);
        QCOMPARE(timeline->GetFrameBookmarkNotesPlainText().keys(), QList<int>({100, 112}));
    }

    void useSourceProperties()
    {
        Clip* owner = pool.Owner(25.0, 100);
        // The cut 10 to 19 is inclusive, so the clip starts with 10 frames.
        owner->GetSource()->SetCutInFrame(10);
        owner->GetSource()->SetCutOutFrame(19);
        auto timeline = std::make_unique<Timeline>();
        timeline->InsertClip(new Clip(owner), -1);
        QCOMPARE(timeline->GetFrameCount(), 10);

        SignalOrder order(timeline.get());
        timeline->SetUseSourceAudioDelayEnabled(false);
        // The audio delay doesn't change the layout, so no time or range signals are sent. The
        // in/out choice is separate and stays on.
        QCOMPARE(order.names, QStringList({"UseSourcePropertiesInTimelineChanged", "MasterTrackEdited"}));
        QVERIFY(timeline->GetClip(0)->IsUseSourceInOut());

        order.names.clear();
        timeline->SetUseSourceInOutEnabled(false);
        // Dropping the cut lengthens the clip from 10 to 100 frames, so the layout signals come
        // before the two for the setting.
        QCOMPARE(order.names, QStringList({"EndTimeChanged", "PlaybackRangeChanged", "TimelineUpdated",
                                           "UseSourcePropertiesInTimelineChanged", "MasterTrackEdited"}));
        QCOMPARE(timeline->GetFrameCount(), 100);
        order.names.clear();
        timeline->SetUseSourceInOutEnabled(false);
        QVERIFY(order.names.isEmpty());

        // A clip inserted later takes the timeline's choice.
        timeline->InsertClip(new Clip(owner), -1);
        // With the source's cut the new clip would add only 10 frames and the total would be 110.
        QCOMPARE(timeline->GetFrameCount(), 200);
    }

    void sourceTimelineRefusesEdits()
    {
        auto timeline = pool.MakeSourceTimeline(24.0, 48);
        Timeline other;
        SignalOrder order(timeline.get());
        auto* clip = new Clip(timeline->GetSourceClip());
        // A refused clip isn't taken over, so the caller still owns it and deletes it.
        QCOMPARE(timeline->InsertClip(clip, 0), -1);
        delete clip;
        QCOMPARE(timeline->RemoveClip(0), nullptr);
        timeline->SetClipOrder(timeline->GetClipIds());
        timeline->SetUseSourceInOutEnabled(false);
        timeline->SetUseSourceAudioDelayEnabled(false);
        timeline->SetAudioOverrideTimelineId(QUuid::createUuid());
        timeline->SetAudioOverrideTimeline(&other);
        // One check covers all the refused calls above: none of them may signal anything.
        QVERIFY(order.names.isEmpty());
        QVERIFY(timeline->GetAudioOverrideTimelineId().isNull());
        QCOMPARE(timeline->GetAudioOverrideTimeline(), nullptr);
        QCOMPARE(timeline->GetClipCount(), 1);

        // The delay belongs to the source and isn't an edit of the clips, so a source timeline
        // accepts it.
        timeline->SetSourceAudioDelay(20000);
        QCOMPARE(timeline->GetSourceAudioDelay(), qint64(20000));
        QCOMPARE(order.names, QStringList({"MasterTrackEdited"}));
        // A different index is handed to the source (which, without audio
        // streams, stores 0) and signalled.
        timeline->SetSourceAudioStreamIndex(1);
        QCOMPARE(timeline->GetSourceAudioStreamIndex(), 0);
        QCOMPARE(order.names, QStringList({"MasterTrackEdited", "MasterTrackEdited", "AudioTrackChanged"}));

        // Editable timelines answer no source and take no source settings.
        QCOMPARE(other.GetSource(), nullptr);
        other.SetSourceAudioDelay(5);
        // The call was ignored, so the delay is still 0.
        QCOMPARE(other.GetSourceAudioDelay(), qint64(0));
    }

    void offsetsAndOverrides()
    {
        Timeline timeline;
        Timeline audio;
        SignalOrder order(&timeline);
        QCOMPARE(timeline.GetTimeControlFrameOffset(), projectvalues::projectTimeControlFrameOffset);
        // No override is set yet, so the timeline follows the project offset and passes the notice
        // on.
        timeline.NotifyTimeControlFrameOffsetChanged();
        timeline.SetTimeControlFrameOffsetOverride(0, false); // unchanged
        timeline.SetTimeControlFrameOffsetOverride(86400, true);
        QCOMPARE(timeline.GetTimeControlFrameOffset(), 86400);
        timeline.NotifyTimeControlFrameOffsetChanged(); // own offset in force: nothing
        // The two signals come from the first notice and from the override to 86400. The unchanged
        // call and the second notice add none.
        QCOMPARE(order.names, QStringList({"TimeControlFrameOffsetChanged", "TimeControlFrameOffsetChanged"}));

        order.names.clear();
        timeline.SetAudioOverrideTimelineId(QUuid::createUuid());
        // Setting the same id again is no change, so the names below appear once.
        timeline.SetAudioOverrideTimelineId(timeline.GetAudioOverrideTimelineId());
        QCOMPARE(order.names, QStringList({"MasterTrackEdited", "AudioOverrideTimelineChanged"}));
        timeline.SetAudioOverrideTimeline(&audio);
        QCOMPARE(timeline.GetAudioOverrideTimeline(), &audio);
    }

    void backgroundAnnotation()
    {
        Timeline timeline;
        FrameBookmark* initial = timeline.GetBackgroundAnnotation();
        QVERIFY(initial);
        timeline.SetBackgroundAnnotation(initial); // the same record stays alive
        QCOMPARE(timeline.GetBackgroundAnnotation(), initial);
        // QUndoStack takes ownership of a pushed command, and the push moves the stack away from
        // its clean state.
        initial->undoStack.push(new QUndoCommand());
        QVERIFY(!timeline.IsAnnotationUndoClean());
        timeline.SetAnnotationUndoClean();
        QVERIFY(timeline.IsAnnotationUndoClean());

        std::unique_ptr<FrameBookmark> taken(timeline.TakeBackgroundAnnotation());
        QCOMPARE(taken.get(), initial);
        // A timeline is never left without a background annotation: taking it puts a new record in
        // its place at once.
        QVERIFY(timeline.GetBackgroundAnnotation() && timeline.GetBackgroundAnnotation() != initial);
        // Passing null doesn't clear the annotation, as a record must still be there afterwards.
        timeline.SetBackgroundAnnotation(nullptr);
        QVERIFY(timeline.GetBackgroundAnnotation());
        timeline.SetBackgroundAnnotation(taken.release());
        QCOMPARE(timeline.GetBackgroundAnnotation(), initial);
    }

    void queries()
    {
        auto timeline = pool.MakeTimeline({{25.0, 10}, {50.0, 10}});
        // 10 * 40,000 for the first clip plus 10 * 20,000 for the second.
        QCOMPARE(timeline->GetDuration(), qint64(600000));
        QCOMPARE(timeline->GetFrameDurationAtFrame(12), 20000.0);
        QVERIFY(timeline->HasMixedFrameRates());
        QVERIFY(timeline->HasVideo());
        QVERIFY(!timeline->HasAudio());
        // The second clip covers 400,000 to 599,999, so 600,000 is the first time without a
        // source.
        QCOMPARE(timeline->GetSourceAtTime(450000), timeline->GetClip(1)->GetSource());
        QCOMPARE(timeline->GetSourceAtTime(600000), nullptr);
        int w = 0, h = 0;
        QVERIFY(timeline->GetVideoSize(w, h));
        QCOMPARE(QSize(w, h), QSize(64, 48));
        QCOMPARE(timeline->GetVideoRotation(), 90);
        timeline->SetPlaybackTime(420000);
        // 420,000 is the start of frame 11, which lies in the second clip.
        QCOMPARE(timeline->GetPlaybackClipIndex(), 1);
        QCOMPARE(timeline->GetImageFrameNumber(3), -1); // not a sequence

        Timeline empty;
        QVERIFY(!empty.GetVideoSize(w, h));
        // On failure both sizes are set to -1, so the 64 and 48 from the call above don't linger.
        QCOMPARE(QSize(w, h), QSize(-1, -1));
        // An empty timeline ends at 0, not at -1, whereas its frame rate is reported as -1.
        QCOMPARE(empty.GetEndTime(), qint64(0));
        QCOMPARE(empty.GetFrameRateAtFrame(0), -1.0);
    }
};

QTEST_MAIN(TestTimeline) // QGuiApplication: Markdown notes lay out with fonts
#include "tst_timeline.moc"
