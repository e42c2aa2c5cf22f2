/*
 * Checks how a Track lays clips end to end in microseconds and frames, and how its lookups, edits,
 * range alignment and bookmarks follow that layout. Most slots build an edited track through
 * MakeTrack, whose clips are made from source clips held in a member list, then compare positions
 * with figures worked out by hand. Signal spies attached after the building count the notices that
 * later edits cause. A track built straight from a file is tested separately, because it refuses
 * edits that an edited track accepts.
 */
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "media/Source.h"
#include "timeline/Track.h"

#include "MediaModelFixture.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

using fixture::MakeSourceClip;
using fixture::MediaFiles;

class TestTrack : public QObject
{
    Q_OBJECT

private:
    // Declared before the owners, so it is destroyed after them.
    MediaFiles files;
    // One test object serves all the slots and nothing empties this list, so the entries outlive
    // the local tracks whose clips were made from them.
    std::vector<std::unique_ptr<Clip>> owners; // keep the sources alive

    // An editable track of Media clips, one per (fps, frames) pair.
    std::unique_ptr<Track> MakeTrack(const QList<QPair<double, int>>& clips)
    {
        auto track = std::make_unique<Track>();
        for (const auto& [fps, frames] : clips) {
            // The list's size is read before the new entry goes in, so names run t0.mov, t1.mov
            // and onwards across the whole run, without repeating between slots.
            owners.emplace_back(MakeSourceClip(files, QStringLiteral("t%1.mov").arg(owners.size()), fps, frames));
            // Index -1 appends, which keeps the clips in the order of the pairs.
            track->InsertClip(new Clip(owners.back().get()), -1);
        }
        return track;
    }

private slots:
    void layout_data()
    {
        QTest::addColumn<QList<double>>("rates");
        QTest::addColumn<QList<int>>("frames");
        // Per clip: start time, end time (inclusive), start frame, end frame.
        QTest::addColumn<QList<qint64>>("layout");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<int>("frameCount");

        // The expected lengths are 10/24 s and 5/24 s, each rounded up to a whole microsecond:
        // 416667 and 208334. Their sum is 625001, one more than 15/24 s, because the rounding is
        // done per clip.
        QTest::newRow("24 fps, 10 + 5 frames")
            << QList<double>{24.0, 24.0} << QList<int>{10, 5}
            << QList<qint64>{0, 416666, 0, 9, 416667, 625000, 10, 14} << qint64(625001) << 15;
        // Both clips last exactly one second, so the boundary falls at 1000000 while the frame
        // numbers carry on from 23 to 24 despite the change of rate.
        QTest::newRow("24 then 25 fps")
            << QList<double>{24.0, 25.0} << QList<int>{24, 25}
            << QList<qint64>{0, 999999, 0, 23, 1000000, 1999999, 24, 48} << qint64(2000000) << 49;
        // A source without frames (not probed yet) occupies nothing.
        QTest::newRow("empty clip between")
            << QList<double>{25.0, 25.0, 25.0} << QList<int>{2, 0, 3}
            << QList<qint64>{0, 79999, 0, 1, 80000, 79999, 2, 1, 80000, 199999, 2, 4} << qint64(200000) << 5;
        // With no clips the inclusive end time is expected to be 0, not the -1 that duration minus
        // one would give.
        QTest::newRow("no clips") << QList<double>{} << QList<int>{} << QList<qint64>{} << qint64(0) << 0;
    }

    void layout()
    {
        QFETCH(QList<double>, rates);
        QFETCH(QList<int>, frames);
        QFETCH(QList<qint64>, layout);
        QFETCH(qint64, duration);
        QFETCH(int, frameCount);
        QList<QPair<double, int>> clips;
        for (int i = 0; i < rates.size(); ++i)
            clips.append({rates[i], frames[i]});
        auto track = MakeTrack(clips);
        for (int i = 0; i < track->GetClipCount(); ++i) {
            const Clip* clip = track->GetClip(i);
            // The layout list is flat, four values to a clip, so clip 2 reads entries 8 to 11.
            QCOMPARE(clip->GetStartTime(), layout[i * 4]);
            QCOMPARE(clip->GetEndTime(), layout[i * 4 + 1]);
            QCOMPARE(clip->GetStartFrame(), int(layout[i * 4 + 2]));
            QCOMPARE(clip->GetEndFrame(), int(layout[i * 4 + 3]));
        }
        QCOMPARE(track->GetDuration(), duration);
        QCOMPARE(track->GetEndTime(), duration > 0 ? duration - 1 : 0);
        QCOMPARE(track->GetFrameCount(), frameCount);
        // The loop above runs to the track's own clip count and would not notice a clip missing
        // from the end. Comparing the whole list, zeros included, also pins the number of clips.
        QCOMPARE(track->GetClipFrameCounts(), frames);
    }

    void lookups()
    {
        // Frames 0 to 23 last 1/24 s and frames 24 to 48 last 40000 µs; the second clip starts at
        // frame 24 and time 1000000. The values below sit on or next to these edges.
        auto track = MakeTrack({{24.0, 24}, {25.0, 25}});
        QCOMPARE(track->GetFrameRateAtFrame(23), 24.0);
        QCOMPARE(track->GetFrameRateAtFrame(24), 25.0);
        QCOMPARE(track->GetFrameRateAtFrame(-1), -1.0);
        QVERIFY(track->HasMixedFrameRates());
        int num = 0, den = 0;
        // With mixed rates the fraction expected is 24/1, the rate of the first clip.
        track->GetFrameRateFraction(num, den);
        QCOMPARE(num, 24);
        QCOMPARE(den, 1);

        QCOMPARE(track->FrameToTime(24), qint64(1000000));
        // The flag asks for the frame's last microsecond instead of its first: 1000000 + 40000 -
        // 1.
        QCOMPARE(track->FrameToTime(24, true), qint64(1039999));
        // Frame 60 lies 36 frames after the start of the second clip, and time is carried on at
        // that clip's 25 fps, giving 2440000.
        QCOMPARE(track->FrameToTime(60), qint64(1000000 + 36 * 40000)); // past the end
        QCOMPARE(track->FrameToTime(-1), qint64(-1));
        QCOMPARE(track->TimeToFrame(999999), 23);
        QCOMPARE(track->TimeToFrame(1040000), 25);
        QCOMPARE(track->TimeToFrame(-5), -1);
        QCOMPARE(track->GetClipIndexAtTime(1000000), 1);
        // End times are inclusive: the last clip ends at 1999999, so 2000000 already belongs to no
        // clip.
        QCOMPARE(track->GetClipIndexAtTime(2000000), -1);
        QCOMPARE(track->GetClipAtFrame(48), track->GetClip(1));
        QCOMPARE(track->GetClipAtFrame(49), nullptr);
        QCOMPARE(track->GetClipStartTime(1), qint64(1000000));
        QCOMPARE(track->GetClipStartTime(2), qint64(-1));
        QVERIFY(track->ContainsSource(track->GetClip(1)->GetSource()->GetId()));
        QCOMPARE(track->GetClipIndicesForSource(track->GetClip(1)->GetSource()->GetId()), QList<int>{1});
        QVERIFY(track->ContainsSourcePath(track->GetClip(0)->GetSource()->GetAbsolutePath()));
        QVERIFY(!track->ContainsSourcePath(files.Make("elsewhere.mov")));
        // An edited track has no source clip, even though its clips have sources.
        QCOMPARE(track->GetSourceClip(), nullptr);
    }

    // Appending many clips lays them out as inserting them one by one would,
    // with one notice; the clip at a time is the one whose span holds it.
    void appendAndFind()
    {
        auto oneByOne = MakeTrack({{24.0, 24}, {25.0, 25}, {30.0, 3}, {24.0, 1}});
        auto track = std::make_unique<Track>();
        QSignalSpy updated(track.get(), &Track::TrackUpdated);
        QList<Clip*> clips;
        for (int i = 0; i < oneByOne->GetClipCount(); ++i)
            clips.append(Clip::CreateCopy(oneByOne->GetClip(i), nullptr, false));
        // The null entry must be skipped without leaving a gap, as the clip counts are compared
        // below.
        clips.insert(1, nullptr);
        track->AppendClips(clips);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(track->GetClipCount(), oneByOne->GetClipCount());
        for (int i = 0; i < track->GetClipCount(); ++i) {
            QCOMPARE(track->GetClip(i)->GetStartTime(), oneByOne->GetClip(i)->GetStartTime());
            QCOMPARE(track->GetClip(i)->GetEndTime(), oneByOne->GetClip(i)->GetEndTime());
            QCOMPARE(track->GetClip(i)->parent(), track.get());
        }
        for (int i = 0; i < track->GetClipCount(); ++i) {
            const Clip* clip = track->GetClip(i);
            // The two ends matter most: one clip's end and the next one's start are a single
            // microsecond apart, so a search that is off by one would return the neighbour.
            for (const qint64 t : {clip->GetStartTime(), clip->GetEndTime(),
                                   (clip->GetStartTime() + clip->GetEndTime()) / 2})
                QCOMPARE(track->GetClipIndexAtTime(t), i);
        }
        QCOMPARE(track->GetClipIndexAtTime(-1), -1);
        QCOMPARE(track->GetClipIndexAtTime(track->GetClip(3)->GetEndTime() + 1), -1);
        // An empty list changes nothing and so must not send a notice.
        track->AppendClips({});
        QCOMPARE(updated.count(), 1);
    }

    void edits()
    {
        auto track = MakeTrack({{25.0, 2}, {25.0, 3}, {25.0, 4}});
        const QList<QUuid> ids = track->GetClipIds();
        QSignalSpy updated(track.get(), &Track::TrackUpdated);

        QCOMPARE(track->InsertClip(nullptr, 0), -1);
        auto* extra = new Clip(track->GetClip(0));
        // An index past the end is brought back to the end: 7 becomes 3. The new clip then starts
        // after 2 + 3 + 4 = 9 frames.
        QCOMPARE(track->InsertClip(extra, 7), 3);
        QCOMPARE(extra->parent(), track.get());
        QCOMPARE(extra->GetStartFrame(), 9);
        QCOMPARE(updated.count(), 1);

        // Clips not named keep their relative order behind the named ones. The lengths become 4,
        // 2, 3, 2, so the third clip starts at frame 6.
        track->SetClipOrder({ids[2], ids[0]});
        QCOMPARE(track->GetClipIds(), QList<QUuid>({ids[2], ids[0], ids[1], extra->GetId()}));
        QCOMPARE(track->GetClip(2)->GetStartFrame(), 6);
        QCOMPARE(updated.count(), 2);
        // An id the track doesn't hold leaves the order as it was, so no notice is sent.
        track->SetClipOrder({QUuid::createUuid()});
        QCOMPARE(updated.count(), 2);

        // Taking a clip hands its ownership to the caller, hence the null parent below and the
        // unique_ptr here.
        std::unique_ptr<Clip> taken(track->TakeClip(0));
        QCOMPARE(taken->GetId(), ids[2]);
        QCOMPARE(taken->parent(), nullptr);
        QCOMPARE(track->GetClip(0)->GetStartFrame(), 0);
        QCOMPARE(updated.count(), 3);
        QCOMPARE(track->TakeClip(5), nullptr);

        // A taken clip's source no longer moves the track.
        taken->GetSource()->SetCutInFrame(1);
        QCOMPARE(updated.count(), 3);
        // This clip has 3 frames; cutting in at 1 leaves 2. The change of its source must lay out
        // the track again, moving the next clip to 2 + 2 = 4.
        track->GetClip(1)->GetSource()->SetCutInFrame(1);
        QCOMPARE(updated.count(), 4);
        QCOMPARE(track->GetClip(1)->GetFrameCount(), 2);
        QCOMPARE(track->GetClip(2)->GetStartFrame(), 4);
    }

    // The edits of many clips: one layout and one TrackUpdated each, the
    // clips where the single-clip edits one after another would leave them,
    // taken clips no longer followed, placed ones followed.
    void manyClipEdits()
    {
        auto track = MakeTrack({{25.0, 2}, {25.0, 3}, {25.0, 4}, {25.0, 5}, {25.0, 6}});
        const QList<QUuid> ids = track->GetClipIds();
        QSignalSpy updated(track.get(), &Track::TrackUpdated);

        // The repeated 1 counts once, 9 and -1 are ignored, and the clips come back in track
        // order, not in the order asked for.
        QList<Clip*> taken = track->TakeClips({3, 1, 1, 9, -1});
        QCOMPARE(taken.size(), 2);
        QCOMPARE(taken[0]->GetId(), ids[1]);
        QCOMPARE(taken[1]->GetId(), ids[3]);
        QCOMPARE(taken[0]->parent(), nullptr);
        QCOMPARE(track->GetClipIds(), QList<QUuid>({ids[0], ids[2], ids[4]}));
        QCOMPARE(track->GetClip(2)->GetStartFrame(), 6);
        QCOMPARE(updated.count(), 1);
        taken[0]->GetSource()->SetCutInFrame(1);
        QCOMPARE(updated.count(), 1);
        // Restores the clip's 3 frames, on which the start frames checked after the reinsertion
        // depend.
        taken[0]->GetSource()->SetCutInFrame(0);

        // The indices are places in the finished track, whatever order the pairs come in.
        // Inserting at 3 first and then at 1 would leave the fourth clip last; the original order
        // returns only if 1 goes in before 3.
        track->InsertClips({{3, taken[1]}, {1, taken[0]}});
        QCOMPARE(track->GetClipIds(), ids);
        QCOMPARE(track->GetClip(4)->GetStartFrame(), 14);
        QCOMPARE(taken[1]->parent(), track.get());
        QCOMPARE(updated.count(), 2);
        // The reinserted clip is followed again: it shrinks from 5 frames to 4, so the last clip
        // moves from 14 to 13.
        taken[1]->GetSource()->SetCutInFrame(1);
        QCOMPARE(updated.count(), 3);
        QCOMPARE(track->GetClip(4)->GetStartFrame(), 13);
        track->InsertClips({{40, new Clip(track->GetClip(0))}});
        QCOMPARE(track->GetClipCount(), 6);
        QCOMPARE(track->GetClip(5)->GetStartFrame(), 19);
        QCOMPARE(updated.count(), 4);

        // Each replacement takes its clip's place; a bad index gives null.
        auto* a = new Clip(track->GetClip(4)); // 6 frames
        auto* b = new Clip(track->GetClip(0)); // 2 frames
        // Kept in a unique_ptr because index 8 doesn't exist, so the track never takes this clip
        // over.
        std::unique_ptr<Clip> unplaced(new Clip(track->GetClip(0)));
        // The lengths become 6, 3, 2, 4, 6, 2, which puts clip 1 at frame 6 and clip 3 at 6 + 3 +
        // 2 = 11.
        const QList<Clip*> replaced = track->ReplaceClips({0, 2, 8}, {a, b, unplaced.get()});
        QCOMPARE(replaced.size(), 3);
        QCOMPARE(replaced[0]->GetId(), ids[0]);
        QCOMPARE(replaced[1]->GetId(), ids[2]);
        QCOMPARE(replaced[2], nullptr);
        QCOMPARE(track->GetClip(0), a);
        QCOMPARE(track->GetClip(2), b);
        QCOMPARE(track->GetClip(1)->GetStartFrame(), 6);
        QCOMPARE(track->GetClip(3)->GetStartFrame(), 11);
        QCOMPARE(updated.count(), 5);
        QCOMPARE(replaced[0]->parent(), nullptr);
        // The replaced clips have no parent any more, so they are deleted here; the third entry is
        // null.
        qDeleteAll(replaced.mid(0, 2));

        // A source track refuses both bulk edits with an empty list, not with null entries, and
        // keeps its one clip.
        Track source(files.Make("many.mov"), QString(), QUuid());
        QVERIFY(source.TakeClips({0}).isEmpty());
        QVERIFY(source.ReplaceClips({0}, {unplaced.get()}).isEmpty());
        QCOMPARE(source.GetClipCount(), 1);
    }

    void sourceTrack()
    {
        Track track(files.Make("src.mov"), QString(), QUuid());
        QVERIFY(track.IsSourceTrack());
        QVERIFY(track.GetSourceClip());
        QCOMPARE(track.GetSourceClip()->GetType(), ClipType::MediaSource);
        QCOMPARE(track.GetFrameCount(), 0);

        QSignalSpy parsed(&track, &Track::SourceParsed);
        QSignalSpy updated(&track, &Track::SourceUpdated);
        fixture::ProbeByHand(track.GetSource(), 24.0, 48);
        QCOMPARE(parsed.count(), 1);
        QCOMPARE(track.GetFrameCount(), 48); // laid out before the signal
        track.GetSource()->NotifyParsed();
        QCOMPARE(updated.count(), 1);

        QCOMPARE(track.TakeClip(0), nullptr);
        QCOMPARE(track.GetClipCount(), 1);
        track.SetClipOrder(track.GetClipIds());
        // A source track's clip always shows the whole source.
        track.GetSource()->SetCutInFrame(10);
        QCOMPARE(track.GetFrameCount(), 48);

        // The copy points at the same source object, so destroying the copy must leave the
        // original's source in place.
        std::unique_ptr<Track> copy(Track::CreateCopy(&track));
        QVERIFY(copy->IsSourceTrack());
        QCOMPARE(copy->GetSourceClip()->GetType(), ClipType::MediaSource);
        QCOMPARE(copy->GetSource(), track.GetSource());
        QCOMPARE(copy->GetFrameCount(), 48);
        copy.reset();
        QVERIFY(track.GetSource()); // the copy shared, not owned
    }

    void alignToRange()
    {
        // Clips covering 0..99 and 100..199 (10 kHz "frames" of 100 µs).
        auto track = MakeTrack({{10000.0, 1}, {10000.0, 1}});
        // Start and end are set by hand, replacing the laid-out times with round ones; SetStart
        // takes the time, then the frame.
        track->GetClip(0)->SetStart(0, 0);
        track->GetClip(0)->SetEnd(99);
        track->GetClip(1)->SetStart(100, 1);
        track->GetClip(1)->SetEnd(199);
        // Times shift by -50 so that the range starts at 0. The clip holding 150 is cut to end at
        // 100, and an empty clip fills 101 to 500.
        track->AlignToRange(50, 150, 500);
        QCOMPARE(track->GetClipCount(), 3);
        const QList<qint64> want{-50, 49, 0, 50, 100, 1, 101, 500, 2};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(track->GetClip(i)->GetStartTime(), want[i * 3]);
            QCOMPARE(track->GetClip(i)->GetEndTime(), want[i * 3 + 1]);
            QCOMPARE(track->GetClip(i)->GetStartFrame(), int(want[i * 3 + 2]));
        }
        QCOMPARE(track->GetClip(2)->GetType(), ClipType::Empty);
        QCOMPARE(track->GetClipAtTime(300), track->GetClip(2));

        // Refused ranges change nothing.
        track->AlignToRange(150, 150, 500);
        // The call above has an empty range and this one a negative start; both are turned down.
        track->AlignToRange(-1, 150, 500);
        QCOMPARE(track->GetClipCount(), 3);
        // A range reaching past every clip re-times them without a pad.
        auto other = MakeTrack({{10000.0, 1}});
        other->AlignToRange(10, 1000, 2000);
        QCOMPARE(other->GetClipCount(), 1);
        QCOMPARE(other->GetClip(0)->GetStartTime(), qint64(-10));
        QCOMPARE(other->GetClip(0)->GetEndTime(), qint64(89));
    }

    void bookmarksAcrossClips()
    {
        auto track = MakeTrack({{25.0, 10}, {25.0, 10}, {25.0, 10}});
        QCOMPARE(track->AddFrameBookmark(3), 0);
        QCOMPARE(track->AddFrameBookmark(12), 0);
        QCOMPARE(track->AddFrameBookmark(25), 0);
        QCOMPARE(track->AddFrameBookmark(12), -1);
        QCOMPARE(track->AddFrameBookmark(30), -1); // no clip holds it
        // A bookmark is stored with its clip under the clip's own frame number: timeline frame 12
        // is frame 2 of the clip starting at 10.
        QCOMPARE(track->GetClip(1)->GetFrameBookmarks().first()->frame, 2);
        QList<int> frames;
        for (const FrameBookmark* b : track->GetFrameBookmarks())
            frames << b->timelineFrame;
        QCOMPARE(frames, QList<int>({3, 12, 25}));

        // Reordering moves the records with their pictures.
        const QList<QUuid> ids = track->GetClipIds();
        // With the clips reversed, frame 25 (frame 5 of the last clip) becomes 5, 12 stays in the
        // middle clip, and 3 becomes 20 + 3 = 23.
        track->SetClipOrder({ids[2], ids[1], ids[0]});
        frames.clear();
        for (const FrameBookmark* b : track->GetFrameBookmarks())
            frames << b->timelineFrame;
        QCOMPARE(frames, QList<int>({5, 12, 23}));
        QVERIFY(track->GetFrameBookmark(23));
        QVERIFY(!track->GetFrameBookmark(3));
        std::unique_ptr<FrameBookmark> taken(track->TakeFrameBookmark(5));
        QVERIFY(taken);
        QCOMPARE(taken->frame, 5);
        QCOMPARE(track->GetFrameBookmarks().size(), 2);

        // An unsaved command on one bookmark's stack is enough to make the whole track report
        // unclean.
        track->GetFrameBookmark(12)->undoStack.push(new QUndoCommand());
        QVERIFY(!track->IsAnnotationUndoClean());
        track->SetAnnotationUndoClean();
        QVERIFY(track->IsAnnotationUndoClean());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTrack)
#include "tst_track.moc"
