/*
 * Checks how clips present a media source on a timeline: cut ranges, times, bookmarks, copies and
 * signals. One clip makes and owns the source, other clips share it, and a track lays clips out
 * and so gives them their start frames. Bookmarks are kept by source frame, and their timeline
 * frame is worked out again when the cut range or the layout changes. It equals clip start plus
 * source frame minus cut-in, and the expected numbers follow from that.
 */
#include "timeline/Clip.h"
#include "timeline/FrameBookmark.h"
#include "media/Source.h"
#include "timeline/Track.h"

#include "MediaModelFixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using fixture::MakeSourceClip;
using fixture::MediaFiles;

class TestClip : public QObject
{
    Q_OBJECT

private:
    MediaFiles files;

    // A Media clip of a 100-frame source with cut range 10..19, laid out on an
    // editable track after `before` frames of another clip.
    struct CutFixture
    {
        // Members are destroyed in reverse order, so the track goes first and the owner of the
        // source last. Keep this order, as clips on the track use that source.
        std::unique_ptr<Clip> owner; // the MediaSource clip that owns the source
        std::unique_ptr<Clip> lead;
        Track track;
        // Borrowed: once inserted, the clip is left to the track and not deleted by the tests.
        Clip* clip = nullptr;
        Source* source() const { return owner->GetSource(); }
    };

    // The cut range is set before the clip is inserted, so the track lays it out with 10 frames.
    // With before = 50 the lead clip takes frames 0 to 49 and ours 50 to 59; with 0 there is no
    // lead clip and ours starts at 0.
    std::unique_ptr<CutFixture> MakeCutFixture(int before)
    {
        auto f = std::make_unique<CutFixture>();
        f->owner.reset(MakeSourceClip(files, "cut.mov", 24.0, 100));
        f->source()->SetCutInFrame(10);
        f->source()->SetCutOutFrame(19);
        if (before > 0) {
            f->lead.reset(MakeSourceClip(files, "lead.mov", 24.0, before));
            f->track.InsertClip(new Clip(f->lead.get()), -1);
        }
        f->clip = new Clip(f->owner.get());
        // Position -1 appends, which puts this clip behind the lead clip.
        f->track.InsertClip(f->clip, -1);
        return f;
    }

private slots:
    void types()
    {
        Clip empty(nullptr);
        QCOMPARE(empty.GetType(), ClipType::Empty);
        QCOMPARE(empty.TypeName(), QStringLiteral("Empty"));
        QCOMPARE(empty.GetName(), QStringLiteral("Unnamed Clip"));
        QCOMPARE(empty.GetFrameCount(), 0);
        QVERIFY(!empty.HasAudio() && !empty.HasVideo() && !empty.HasSourceError() && !empty.IsImageSequence());
        QCOMPARE(Clip::TypeName(ClipType(7)), QStringLiteral("Unknown"));

        std::unique_ptr<Clip> owner(MakeSourceClip(files, "types.mov", 25.0, 40, true));
        QCOMPARE(owner->TypeName(), QStringLiteral("Media Source"));
        QCOMPARE(owner->GetName(), QStringLiteral("types.mov"));
        QVERIFY(owner->HasAudio() && owner->HasVideo());
        // As a QObject child the source is deleted together with this clip.
        QCOMPARE(owner->GetSource()->parent(), owner.get());

        // A copy of a gap is a gap, never a Media clip without a source.
        std::unique_ptr<Clip> gapCopy(Clip::CreateCopy(&empty, nullptr, false));
        QCOMPARE(gapCopy->GetType(), ClipType::Empty);
        QVERIFY(gapCopy->GetId() != empty.GetId());
    }

    void copiesShareTheSource()
    {
        auto* owner = MakeSourceClip(files, "share.mov", 24.0, 30);
        QPointer<Source> source = owner->GetSource();
        // The last argument decides the type of the copy: false turns a MediaSource clip into a
        // Media clip, true keeps MediaSource. Neither copy becomes an owner, so deleting both
        // leaves the source alive.
        auto* copy = Clip::CreateCopy(owner, nullptr, false);
        auto* kept = Clip::CreateCopy(owner, nullptr, true);
        QCOMPARE(copy->GetType(), ClipType::Media);
        QCOMPARE(kept->GetType(), ClipType::MediaSource);
        QCOMPARE(copy->GetSource(), source.data());
        QCOMPARE(kept->GetSource(), source.data());
        delete copy;
        delete kept;
        QVERIFY(source); // only the clip that made it owns it

        // A clip outliving the owner of its source answers as one without.
        auto* orphan = new Clip(owner);
        delete owner;
        QVERIFY(!source);
        QCOMPARE(orphan->GetSource(), nullptr);
        QCOMPARE(orphan->GetFrameCount(), 0);
        QCOMPARE(orphan->GetName(), QStringLiteral("Unnamed Clip"));
        QCOMPARE(orphan->GetVideoSeekOffset(), qint64(0));
        // The bookmark is still stored, but without a source there is no frame to map it to, so
        // its timeline frame is -1.
        orphan->AddFrameBookmark(3);
        QCOMPARE(orphan->GetFrameBookmarks().first()->timelineFrame, -1);
        delete orphan;
    }

    void cutRangeMapping()
    {
        auto f = MakeCutFixture(50);
        Clip* clip = f->clip;
        QCOMPARE(clip->GetFrameCount(), 10);
        QCOMPARE(clip->GetStartFrame(), 50);
        QCOMPARE(clip->GetEndFrame(), 59);
        QCOMPARE(clip->GetCutInFrame(), 10);
        QCOMPARE(clip->GetCutOutFrame(), 19);
        QCOMPARE(clip->GetCutInTime(), f->source()->GetCutInTime());

        // The argument is a timeline frame and the result the index in the bookmark list. Frame 55
        // is the sixth of the clip, so the stored source frame is 55 - 50 + 10 = 15.
        QCOMPARE(clip->AddFrameBookmark(55), 0);
        FrameBookmark* b = clip->GetFrameBookmark(55);
        QVERIFY(b);
        QCOMPARE(b->frame, 15);
        QCOMPARE(b->timelineFrame, 55);

        // Cut-in 10 -> 12 moves it to 53; 16 hides it until lowered again.
        f->source()->SetCutInFrame(12);
        QCOMPARE(b->timelineFrame, 53);
        QCOMPARE(clip->GetFrameBookmark(53), b);
        // Source frame 15 now lies before the cut-in. The record is kept with timeline frame -1,
        // and no frame of the shortened clip may find it.
        f->source()->SetCutInFrame(16);
        QCOMPARE(b->timelineFrame, -1);
        for (int tf = clip->GetStartFrame(); tf <= clip->GetEndFrame(); ++tf)
            QCOMPARE(clip->GetFrameBookmark(tf), nullptr);
        f->source()->SetCutInFrame(10);
        QCOMPARE(b->timelineFrame, 55);

        // Without the source range the clip shows all 100 frames from cut-in 0.
        clip->SetUseSourceInOut(false);
        // The clip grows from 10 to 100 frames, so the layout is brought up to date before
        // checking. With cut-in 0 the bookmark lands on 50 + 15 = 65.
        f->track.UpdateClipPositions();
        QCOMPARE(clip->GetFrameCount(), 100);
        QCOMPARE(clip->GetCutInFrame(), 0);
        QCOMPARE(clip->GetCutOutFrame(), 99);
        QCOMPARE(b->timelineFrame, 65);
        QCOMPARE(clip->GetFrameBookmark(65), b);
    }

    void bookmarkFollowsTheClip()
    {
        auto f = MakeCutFixture(50);
        f->clip->AddFrameBookmark(55);
        // Taking the lead clip out moves ours to start frame 0.
        delete f->track.TakeClip(0);
        QCOMPARE(f->clip->GetStartFrame(), 0);
        QVERIFY(f->clip->GetFrameBookmark(5));
        QCOMPARE(f->clip->GetFrameBookmark(5)->frame, 15);
        QCOMPARE(f->clip->GetFrameBookmark(5)->timelineFrame, 5);
    }

    void addOrderAndDuplicates()
    {
        std::unique_ptr<Clip> clip(MakeSourceClip(files, "order.mov", 24.0, 100));
        QCOMPARE(clip->AddFrameBookmark(30), 0);
        QCOMPARE(clip->AddFrameBookmark(10), 0);
        // The list is sorted by frame and the return value is the new index: 20 goes between 10
        // and 30, so 1.
        QCOMPARE(clip->AddFrameBookmark(20), 1);
        auto* mine = new FrameBookmark(99);
        // A second bookmark on a frame is refused with -1. The record is neither changed nor taken
        // over, so the caller still has to delete it.
        QCOMPARE(clip->AddFrameBookmark(20, mine), -1); // stays the caller's
        QCOMPARE(mine->frame, 99);
        delete mine;
        QList<int> frames;
        for (const FrameBookmark* b : clip->GetFrameBookmarks())
            frames << b->frame;
        QCOMPARE(frames, QList<int>({10, 20, 30}));

        FrameBookmark* taken = clip->TakeFrameBookmark(20);
        QVERIFY(taken);
        QCOMPARE(taken->frame, 20);
        QCOMPARE(clip->TakeFrameBookmark(20), nullptr);
        // Taking the record made the caller its owner; a successful add gives it back to the clip
        // and rewrites its frame from 20 to 21.
        QCOMPARE(clip->AddFrameBookmark(21, taken), 1); // re-keyed to its new frame
        QCOMPARE(taken->frame, 21);
    }

    void setFrameBookmarksSortsAndDedups()
    {
        std::unique_ptr<Clip> clip(MakeSourceClip(files, "set.mov", 24.0, 100));
        clip->AddFrameBookmark(1);
        FrameBookmark* kept = clip->GetFrameBookmark(1);
        auto* a = new FrameBookmark(40);
        auto* b = new FrameBookmark(5);
        auto* dup = new FrameBookmark(40);
        a->note = "first";
        dup->note = "second";
        // The clip's own record comes back in the list: it must survive.
        clip->SetFrameBookmarks({a, b, dup, kept, nullptr, b});
        QList<int> frames;
        for (const FrameBookmark* r : clip->GetFrameBookmarks())
            frames << r->frame;
        QCOMPARE(frames, QList<int>({1, 5, 40}));
        QCOMPARE(clip->GetFrameBookmark(40)->note, QStringLiteral("first"));
        QCOMPARE(clip->GetFrameBookmark(1), kept);
        QCOMPARE(kept->timelineFrame, 1);

        // The list starts with one entry to show that its old content is replaced: three come out,
        // not four. They then belong to the caller.
        QList<FrameBookmark*> out{nullptr};
        clip->TakeFrameBookmarks(out);
        QCOMPARE(out.size(), 3);
        QVERIFY(clip->GetFrameBookmarks().isEmpty());
        qDeleteAll(out);
    }

    void annotationUndoState()
    {
        std::unique_ptr<Clip> clip(MakeSourceClip(files, "undo.mov", 24.0, 10));
        QVERIFY(clip->IsAnnotationUndoClean());
        clip->AddFrameBookmark(2);
        // Pushing a command moves the bookmark's stack off its clean state, and the clip reports
        // that as unclean. The stack owns the command.
        clip->GetFrameBookmark(2)->undoStack.push(new QUndoCommand("stroke"));
        QVERIFY(!clip->IsAnnotationUndoClean());
        clip->SetAnnotationUndoClean();
        QVERIFY(clip->IsAnnotationUndoClean());
    }

    void timeConversions()
    {
        auto f = MakeCutFixture(24); // our clip starts at 1 s, frame 24
        Clip* clip = f->clip;
        QCOMPARE(clip->GetStartTime(), qint64(1000000));
        QCOMPARE(clip->FrameToTime(0), qint64(1000000));
        // The argument counts from the clip's start: 3 frames at 24 fps are 125000 microseconds,
        // added to the start at 1000000.
        QCOMPARE(clip->FrameToTime(3), qint64(1125000));
        // The next frame starts at 1041666.67, so the last whole microsecond of this one is
        // 1041666.
        QCOMPARE(clip->FrameToEndTime(0), qint64(1041666));
        QCOMPARE(clip->GetEndTime(), qint64(1416666)); // 10 frames, inclusive end
        // The result is a timeline frame, not one counted from the clip's start, and 1041667 is
        // the first microsecond of frame 25.
        QCOMPARE(clip->TimeToFrame(1041667), 25);
        QCOMPARE(clip->SourceTimeToFrame(1041667), 25);
        QCOMPARE(clip->GetCutOutTime(), f->source()->GetCutOutTime());
    }

    void seekOffsetsReachTheSharedRecord()
    {
        std::unique_ptr<Clip> owner(MakeSourceClip(files, "seek.mov", 24.0, 10, true));
        std::unique_ptr<Clip> copy(Clip::CreateCopy(owner.get(), nullptr, false));
        // Offsets live with the shared source, so what is set through the copy is read back
        // through the owner.
        copy->AddVideoSeekOffset(-40000);
        copy->AddAudioSeekOffset(1200);
        QCOMPARE(owner->GetVideoSeekOffset(), qint64(-40000));
        QCOMPARE(owner->GetAudioSeekOffset(), qint64(1200));
        QCOMPARE(owner->GetVideoStreamInfo(0)->width, 64);
    }

    void newSourceSignalsAreFollowed()
    {
        std::unique_ptr<Clip> first(new Clip(files.Make("a.mov"), QString(), QUuid()));
        std::unique_ptr<Clip> second(new Clip(files.Make("b.mov"), QString(), QUuid()));
        fixture::ProbeByHand(first->GetSource(), 24.0, 10);
        Track track;
        auto* clip = new Clip(first.get());
        track.InsertClip(clip, -1);
        clip->SetSource(second->GetSource());
        QCOMPARE(clip->GetSource(), second->GetSource());
        QCOMPARE(clip->GetStartFrame(), 0);

        // Both spies start after the source was swapped, so signals from the setup are not
        // counted.
        QSignalSpy parsed(clip, &Clip::SourceParsed);
        QSignalSpy trackUpdated(&track, &Track::TrackUpdated);
        first->GetSource()->NotifyParsed();   // old source: Updated, ignored
        first->GetSource()->SetCutInFrame(3); // old source's cut: ignored
        QCOMPARE(trackUpdated.count(), 0);
        // The new source is probed after the clip took it over, so the clip must already be
        // listening to it for SourceParsed to arrive.
        fixture::ProbeByHand(second->GetSource(), 25.0, 8);
        QCOMPARE(parsed.count(), 1);
        second->GetSource()->SetCutInFrame(2);
        QCOMPARE(trackUpdated.count(), 1);
        // The new source has 8 frames, and cut-in 2 leaves frames 2 to 7.
        QCOMPARE(clip->GetFrameCount(), 6);

        // SetSource is for Media clips only.
        first->SetSource(second->GetSource());
        QVERIFY(first->GetSource() != second->GetSource());
    }
};

QTEST_GUILESS_MAIN(TestClip)
#include "tst_clip.moc"
