/*
 * Checks what playback and decoding ask of a timeline: the playback position, the audio cache, the
 * decode tracks and the copy used for export. The audio tests fill the cache with made-up blocks
 * whose samples name their block and position, so a read can be compared byte for byte. A read
 * needs StartAudioRead first, and each ReadAudio then carries on, forwards or backwards, from
 * where the last one stopped. Decode tracks are shared pointers made by CreateDecodeTracks, and a
 * holder keeps its track alive after it is replaced or its timeline is deleted. Two tests use a
 * second thread to check this and to query during edits.
 */
#include "media/AudioFrame.h"
#include "timeline/CacheManager.h"
#include "timeline/Clip.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"

#include "TimelineFixture.h"

#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>

using fixture::SourcePool;

namespace {

// Sample frame j of block b holds the two floats (b*1000 + j, -(b*1000 + j)).
QByteArray SampleFrame(int block, int j)
{
    // Each value is unique, as a block has fewer than 1,000 sample frames: frame 5 of block 1 is
    // 1005 and -1005. The sign shows swapped channels.
    const float v[2] = {float(block * 1000 + j), -float(block * 1000 + j)};
    return QByteArray(reinterpret_cast<const char*>(v), sizeof v);
}

std::shared_ptr<AudioFrame> Block(int index, int64_t start, int64_t bytes, bool gap = false)
{
    // A sample frame is two 4-byte floats, so 3,840 bytes are 480 frames.
    const int frames = int(bytes / 8);
    // The end time is inclusive: a 10 ms block at 10,000 ends at 19,999, and the next one starts
    // at 20,000.
    auto block = std::make_shared<AudioFrame>(uint64_t(bytes), start, start + AudioBytesToTime(bytes) - 1,
                                              frames, gap);
    // A gap keeps no pattern, since reads through it are expected to give zeros.
    if (!gap) {
        for (int j = 0; j < frames; ++j)
            std::memcpy(block->data.data() + j * 8, SampleFrame(index, j).constData(), 8);
    }
    return block;
}

QByteArray Frames(int block, int from, int to) // sample frames from..to, stepping towards `to`
{
    QByteArray out;
    // The loop tests for the end after adding a frame, so `to` is included and equal bounds give
    // one frame.
    for (int j = from;; j += (to >= from ? 1 : -1)) {
        out += SampleFrame(block, j);
        if (j == to)
            break;
    }
    return out;
}

} // namespace

class TestTimelineEngine : public QObject
{
    Q_OBJECT

private:
    SourcePool pool;

    // Four 10 ms blocks (3,840 bytes, 480 sample frames each): 0..9,999,
    // 10,000..19,999, a gap 20,000..29,999 and 30,000..39,999.
    std::unique_ptr<Timeline> AudioTimeline()
    {
        // One frame at 25 fps lasts 40,000 microseconds, just what the four blocks cover.
        auto timeline = pool.MakeTimeline({{25.0, 1}});
        timeline->AddAudioFrame(Block(0, 0, 3840));
        timeline->AddAudioFrame(Block(1, 10000, 3840));
        timeline->AddAudioFrame(Block(2, 20000, 3840, true));
        timeline->AddAudioFrame(Block(3, 30000, 3840));
        return timeline;
    }

private slots:
    void playbackTime()
    {
        auto timeline = pool.MakeTimeline({{25.0, 100}});
        timeline->SetPlaybackTime(5000000);
        // A time past the end is limited to the last microsecond of the timeline.
        QCOMPARE(timeline->GetPlaybackTime(), qint64(3999999));
        // The position was limited, yet the timeline still knows that a later time was asked for.
        // Past the end there is nothing to wait for, so the cache counts as filled.
        QVERIFY(timeline->IsPlaybackTimePastEnd());
        QVERIFY(timeline->IsAudioCachedAtPlaybackTime()); // nothing cached, still true
        QVERIFY(timeline->IsVideoCachedAtPlaybackTime());
        QVERIFY(timeline->IsAudioCachedAt(4000000));
        QVERIFY(!timeline->IsAudioCachedAt(3999999));

        timeline->SetPlaybackFrame(1000);
        // A frame past the end goes to the start of the last frame, 3,960,000, and not to the end
        // time. It doesn't count as past the end, so an empty cache shows again.
        QCOMPARE(timeline->GetPlaybackTime(), qint64(99 * 40000));
        QCOMPARE(timeline->GetPlaybackFrame(), 99);
        QVERIFY(!timeline->IsPlaybackTimePastEnd());
        QVERIFY(!timeline->IsAudioCachedAtPlaybackTime());

        timeline->SetDecodeBias(4);
        QVERIFY(!timeline->IsDecodingForward());
        timeline->SetDecodeBias(2);
        QVERIFY(timeline->IsDecodingForward());
    }

    void outputId()
    {
        Timeline timeline;
        QSignalSpy updated(&timeline, &Timeline::TimelineUpdated);
        QCOMPARE(timeline.GetOutputId(), -1);
        // -1 is already the value, so nothing is signalled.
        timeline.SetOutputId(-1);
        QCOMPARE(updated.count(), 0);
        timeline.SetOutputId(2);
        QCOMPARE(updated.count(), 1);
        QVERIFY(timeline.GetCacheInfoText().contains("Cache Info (OutputID: 2)"));
    }

    void cacheCoverage()
    {
        auto timeline = AudioTimeline();
        // The gap counts as a block like the others.
        QCOMPARE(timeline->GetCachedAudioFrameCount(), 4);
        QVERIFY(timeline->IsAudioCachedAt(0));
        QVERIFY(timeline->IsAudioCachedAt(39999));
        // This time lies in the gap. Known silence is cached audio, so playback needn't wait for
        // it.
        timeline->SetPlaybackTime(25000);
        QVERIFY(timeline->IsAudioCachedAtPlaybackTime());
        QVERIFY(!timeline->IsVideoCachedAtPlaybackTime());
        timeline->ClearAudioCache(true);
        QVERIFY(!timeline->IsAudioCachedAtPlaybackTime());
    }

    void readForward()
    {
        auto timeline = AudioTimeline();
        QByteArray buffer("stale");
        // The position is rounded down to a whole sample frame: 9,001 microseconds is frame 432 of
        // 480, which leaves 48 frames or 384 bytes.
        timeline->StartAudioRead(buffer, 9001); // 384 bytes before block 0's end
        QVERIFY(buffer.isEmpty());
        QVERIFY(timeline->HasAudioReadPosition());
        timeline->ReadAudio(buffer, 3840, true);
        // The read runs on into the next block without a seam: 48 frames of block 0 and 432 of
        // block 1.
        QCOMPARE(buffer, Frames(0, 432, 479) + Frames(1, 0, 431));

        // ReadAudio appends to the buffer, so it is cleared to look at one read alone.
        buffer.clear();
        timeline->ReadAudio(buffer, 3840, true); // the rest of block 1, then the gap
        QCOMPARE(buffer, Frames(1, 432, 479) + QByteArray(3456, '\0'));

        buffer.clear();
        timeline->ReadAudio(buffer, 8000, true); // stops at the end of the cache
        // The last read used 3,456 bytes of the gap, so 384 are left. With all of block 3 that
        // makes 4,224 bytes, fewer than the 8,000 asked for.
        QCOMPARE(buffer, QByteArray(384, '\0') + Frames(3, 0, 479));

        // Nothing follows the last block: only what is left of it.
        timeline->StartAudioRead(buffer, 39001);
        timeline->ReadAudio(buffer, 3840, true);
        QCOMPARE(buffer, Frames(3, 432, 479));

        // Counts of zero or less read nothing and leave the position alone, as the next read still
        // begins at sample frame 0.
        timeline->StartAudioRead(buffer, 0);
        timeline->ReadAudio(buffer, 0, true);
        timeline->ReadAudio(buffer, -8, false);
        QVERIFY(buffer.isEmpty());
        timeline->ReadAudio(buffer, 12, true); // forwards, any byte count
        // Twelve bytes are one and a half sample frames, so the result ends after the first float
        // of the second.
        QCOMPARE(buffer, SampleFrame(0, 0) + SampleFrame(0, 1).left(4));
    }

    void readBackward()
    {
        auto timeline = AudioTimeline();
        QByteArray buffer;
        timeline->StartAudioRead(buffer, 10021); // sample frame 1 of block 1 (offset 8)
        // Reading backwards reverses whole sample frames, not bytes. It starts with the frame at
        // the position and steps into the block before.
        timeline->ReadAudio(buffer, 24, false);
        QCOMPARE(buffer, Frames(1, 1, 0) + SampleFrame(0, 479));

        // A count that is not whole sample frames is rounded down.
        buffer.clear();
        timeline->ReadAudio(buffer, 13, false);
        // 13 bytes become 8, one sample frame, and the read goes on from where the last one
        // stopped.
        QCOMPARE(buffer, SampleFrame(0, 478));

        // Through a gap backwards: zeros of the requested length.
        timeline->StartAudioRead(buffer, 30000);
        timeline->ReadAudio(buffer, 16, false);
        QCOMPARE(buffer, SampleFrame(3, 0) + QByteArray(8, '\0'));
        buffer.clear();
        timeline->ReadAudio(buffer, 3840, false);
        // One frame of the gap was read before, so 479 are left, or 3,832 bytes. The last 8 come
        // from block 1.
        QCOMPARE(buffer, QByteArray(3832, '\0') + SampleFrame(1, 479));

        // Backwards past the start of the cache stops there...
        timeline->StartAudioRead(buffer, 21);
        timeline->ReadAudio(buffer, 80, false);
        // Only sample frames 1 and 0 lie before the start, so 16 of the 80 bytes arrive and the
        // read position is given up.
        QCOMPARE(buffer, Frames(0, 1, 0));
        QVERIFY(!timeline->HasAudioReadPosition());
        // ...and audio decoded meanwhile in front of it is read from its end,
        // not from before its start.
        timeline->AddAudioFrame(Block(7, -10000, 3840));
        buffer.clear();
        timeline->ReadAudio(buffer, 16, false);
        // Both outcomes are accepted: the read carries on at the end of the new block, or it has
        // no position and gives nothing.
        if (timeline->HasAudioReadPosition())
            QCOMPARE(buffer, Frames(7, 479, 478));
        else
            QVERIFY(buffer.isEmpty());
    }

    void readBlocksOfOddSize()
    {
        // A block whose data is not whole sample frames is never over-read.
        auto timeline = pool.MakeTimeline({{25.0, 1}});
        auto odd = Block(0, 0, 3840);
        // 3,837 bytes remain: 479 whole sample frames and 5 bytes of the last one.
        odd->data.chop(3);
        timeline->AddAudioFrame(odd);
        timeline->AddAudioFrame(Block(1, 10000, 3840));
        QByteArray buffer;
        timeline->StartAudioRead(buffer, 15000);
        timeline->ReadAudio(buffer, 1800 * 8, false);
        // Block 1 gives frames 240 down to 0, and block 0 its 479 whole frames. The 5 loose bytes
        // are skipped, so the first frame from block 0 is 478.
        QCOMPARE(buffer.size(), (240 + 1 + 479) * 8);
        QCOMPARE(buffer.right(8), SampleFrame(0, 0));
        QCOMPARE(buffer.mid((240 + 1) * 8, 8), SampleFrame(0, 478));

        timeline->StartAudioRead(buffer, 9999); // offset clamped into the block
        timeline->ReadAudio(buffer, 16, true);
        // Forwards the bytes are simply joined: the 5 loose bytes, 8 of the next frame and 3 of
        // the one after make 16.
        QCOMPARE(buffer, odd->data.right(5) + SampleFrame(1, 0) + SampleFrame(1, 1).left(3));
    }

    void readForDuration()
    {
        auto timeline = AudioTimeline();
        QByteArray buffer;
        timeline->ReadAudioForDuration(buffer, 10000, true); // no read position yet
        QVERIFY(buffer.isEmpty());
        timeline->StartAudioRead(buffer, 0);
        timeline->ReadAudioForDuration(buffer, 0, true);
        QVERIFY(buffer.isEmpty());
        timeline->ReadAudioForDuration(buffer, 10000, true);
        // 10,000 microseconds are 480 sample frames of 8 bytes.
        QCOMPARE(buffer.size(), 3840);
        QCOMPARE(buffer, Frames(0, 0, 479));
    }

    void decodeTracksForTheOverrideChain()
    {
        // The three lengths differ, so a track made from the wrong timeline shows in its frame
        // count.
        auto a = pool.MakeTimeline({{25.0, 10}});
        auto b = pool.MakeTimeline({{25.0, 20}});
        auto c = pool.MakeTimeline({{25.0, 30}});
        QCOMPARE(a->GetAudioDecodeTrack(), nullptr);
        a->SetAudioOverrideTimeline(b.get());
        b->SetAudioOverrideTimeline(c.get());
        // The call is made on the first timeline only and has to follow the overrides through to
        // the last.
        a->CreateDecodeTracks();
        for (Timeline* t : {a.get(), b.get(), c.get()}) {
            QVERIFY(t->GetAudioDecodeTrack());
            QVERIFY(t->GetVideoDecodeTrack());
            QVERIFY(t->GetAudioDecodeTrack() != t->GetVideoDecodeTrack());
            QCOMPARE(t->GetVideoDecodeTrack()->GetFrameCount(), t->GetFrameCount());
            QCOMPARE(t->GetVideoDecodeTrack()->GetClip(0)->GetSource(), t->GetClip(0)->GetSource());
            // The shared pointer owns the track. A QObject parent would delete it a second time.
            QCOMPARE(t->GetVideoDecodeTrack()->parent(), nullptr);
        }
        // Timelines overriding each other do not loop.
        c->SetAudioOverrideTimeline(a.get());
        // The chain now leads from a through b and c back to a, so returning at all is the main
        // point of this call.
        a->CreateDecodeTracks();
        QVERIFY(c->GetAudioDecodeTrack());
    }

    // The audio decode thread gets the override's track and range as one
    // value; it stays usable after the override timeline is deleted.
    void overrideDecodeOutlivesTheOverride()
    {
        auto a = pool.MakeTimeline({{25.0, 10}});
        auto b = pool.MakeTimeline({{25.0, 20}});
        QVERIFY(!a->GetAudioOverrideDecode().track);
        a->SetAudioOverrideTimeline(b.get());
        a->CreateDecodeTracks();
        const Timeline::AudioOverrideDecode decode = a->GetAudioOverrideDecode();
        // The value holds a share of the override's track, which is what keeps it readable after b
        // is gone.
        QCOMPARE(decode.track, b->GetAudioDecodeTrack());
        QCOMPARE(decode.rangeStartTime, b->GetPlaybackRangeStartTime());
        QCOMPARE(decode.rangeEndTime, b->GetPlaybackRangeEndTime());
        b.reset();
        QCOMPARE(decode.track->GetFrameCount(), 20);
        // Asking again also works: the answer doesn't go through the deleted timeline.
        QCOMPARE(a->GetAudioOverrideDecode().track->GetFrameCount(), 20);
    }

    void replacedDecodeTracksAreRetired()
    {
        auto timeline = pool.MakeTimeline({{25.0, 10}});
        timeline->CreateDecodeTracks();
        // QPointer turns null when the object is deleted but doesn't keep it alive, so it shows
        // the moment of deletion.
        QPointer<Track> first = timeline->GetVideoDecodeTrack().get();

        // A worker holds the copy while the GUI thread replaces it.
        QSemaphore holding, replaced, released;
        QThread* worker = QThread::create([&] {
            std::shared_ptr<Track> track = timeline->GetVideoDecodeTrack();
            holding.release();
            replaced.acquire();
            // Still readable after the replacement.
            const int frames = track->GetFrameCount();
            track.reset();
            // The frame count is passed on as the number of permits, so acquiring 10 below
            // succeeds only if the old track still had at least its 10 frames.
            released.release(frames);
        });
        worker->start();
        holding.acquire();
        timeline->CreateDecodeTracks();
        QVERIFY(timeline->GetVideoDecodeTrack().get() != first.data());
        // The timeline has let go of the old track, so only the worker's copy keeps it alive.
        QVERIFY(first);
        replaced.release();
        released.acquire(10);
        worker->wait();
        delete worker;
        // Let go on the worker: freed on the GUI thread.
        QTRY_VERIFY(!first);

        // Let go on the GUI thread: freed at once.
        QPointer<Track> second = timeline->GetVideoDecodeTrack().get();
        timeline->CreateDecodeTracks();
        QVERIFY(!second);

        // A copy still held outlives its timeline.
        std::shared_ptr<Track> held = timeline->GetAudioDecodeTrack();
        timeline.reset();
        QCOMPARE(held->GetClipCount(), 1);
    }

    void queriesFromADecodeThreadDuringEdits()
    {
        // The decode loop asks the timeline for times and frames while the GUI
        // thread edits its clips; every answer must come from a whole layout.
        auto timeline = pool.MakeTimeline({{25.0, 10}});
        // The added clips have the same rate and length as the first, so every whole layout is a
        // multiple of 10 frames and 400,000 microseconds.
        Clip* owner = pool.Owner(25.0, 10);
        std::atomic<bool> stop{false};
        std::atomic<int> bad{0};
        QThread* reader = QThread::create([&] {
            while (!stop.load()) {
                const qint64 duration = timeline->GetDuration();
                const int frames = timeline->GetFrameCount();
                // Each answer is checked alone, because an edit may fall between two calls. Frame
                // 5 is in the first clip of every layout, so it starts at 200,000.
                if (duration % 400000 != 0 || frames % 10 != 0 || timeline->FrameToTime(5) != 200000)
                    ++bad;
                timeline->GetPlaybackFrame();
                timeline->HasVideo();
            }
        });
        reader->start();
        for (int i = 0; i < 2000; ++i) {
            // The new clip goes to the end or the front by turns. Removing index 1 then deletes
            // the new clip or the older one, so one clip is left each time and the first one also
            // gets replaced.
            timeline->InsertClip(new Clip(owner), i % 2 ? 0 : -1);
            delete timeline->RemoveClip(1);
        }
        // The reader has to finish before the timeline goes out of scope and before its count is
        // read.
        stop = true;
        reader->wait();
        delete reader;
        QCOMPARE(bad.load(), 0);
        QCOMPARE(timeline->GetFrameCount(), 10);
    }

    void exportCopy()
    {
        auto audio = pool.MakeTimeline({{25.0, 50}});
        auto timeline = pool.MakeTimeline({{25.0, 40}, {25.0, 60}});
        timeline->SetPlaybackRange(10, 70);
        timeline->SetPlaybackFrame(30);
        timeline->SetAudioOverrideTimelineId(QUuid::createUuid());
        timeline->SetAudioOverrideTimeline(audio.get());
        timeline->AddFrameBookmark(12);
        std::unique_ptr<Timeline> copy(Timeline::CreateExportCopy(timeline.get()));
        // The copy has its own track and its own cache, both with the copy as parent, so they are
        // deleted with it.
        QVERIFY(copy->GetMasterTrack() != timeline->GetMasterTrack());
        QCOMPARE(copy->GetMasterTrack()->parent(), copy.get());
        QCOMPARE(copy->GetCache()->parent(), copy.get());
        QVERIFY(copy->GetCache() != timeline->GetCache());
        QCOMPARE(copy->GetFrameCount(), 100);
        QCOMPARE(copy->GetPlaybackTime(), timeline->GetPlaybackTime());
        QCOMPARE(copy->GetPlaybackRangeStartFrame(), 10);
        QCOMPARE(copy->GetPlaybackRangeEndFrame(), 70);
        QCOMPARE(copy->GetAudioOverrideTimelineId(), timeline->GetAudioOverrideTimelineId());
        // The override timeline isn't copied. Both point to the same one, which therefore has to
        // outlive the copy.
        QCOMPARE(copy->GetAudioOverrideTimeline(), audio.get());
        // The copy comes with its decode tracks already made, and those of the override too, with
        // no call to CreateDecodeTracks here.
        QVERIFY(copy->GetVideoDecodeTrack());
        QVERIFY(audio->GetAudioDecodeTrack());
        QVERIFY(copy->GetFrameBookmarks().isEmpty()); // bookmarks stay with the original
        QCOMPARE(copy->GetOutputId(), -1);

        auto source = pool.MakeSourceTimeline(25.0, 100);
        source->SetPlaybackRange(20, 30);
        std::unique_ptr<Timeline> sourceCopy(Timeline::CreateExportCopy(source.get()));
        QVERIFY(sourceCopy->IsSourceTimeline());
        // The range of a source timeline is the cut range of its source, so the copy must show it,
        // and making the copy must leave the original's cut-in at 20.
        QCOMPARE(sourceCopy->GetPlaybackRangeStartFrame(), 20);
        QCOMPARE(sourceCopy->GetPlaybackRangeEndFrame(), 30);
        QCOMPARE(source->GetSource()->GetCutInFrame(), 20);
    }
};

// No test here turns notes into text, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestTimelineEngine)
#include "tst_timelineengine.moc"
