/*
 * Checks a timeline cache that keeps decoded pictures and audio blocks in two time-ordered lists,
 * each with its own byte budget. Helpers build frames with predictable times and sizes; the tests
 * insert, look up, trim or clear them and compare spans, counts and byte totals with worked-out
 * numbers. Times are microseconds with inclusive ends, so a span's length is end minus start plus
 * one. The last test shares one cache between a decoding, an audio and a reading thread, while the
 * others stay on a single thread.
 */
#include "timeline/CacheManager.h"

#include "app/Settings.h"
#include "media/AudioFrame.h"
#include "media/MediaTime.h"
#include "media/VideoFrame.h"

#include "TestSupport.h"

#include <QtTest>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int64_t frameUs = 40000; // 25 fps
// Eight of these make exactly 256 MB, the budget set in init(). Ten are 64 MB over it and seven
// are 32 MB under, and the expected values of the trim rows rest on those sums.
constexpr int64_t pictureBytes = 32000000;
// At 8 bytes per sample frame this is 48000 sample frames. Eight blocks make 3072000 bytes,
// exactly the audio budget that goes with 256 MB of video.
constexpr int64_t blockBytes = 384000; // one second of audio

// A cached picture of timeline frame n, as the decode loop stamps it.
std::shared_ptr<VideoFrame> Picture(int n, int64_t bytes = pictureBytes)
{
    auto frame = std::make_shared<VideoFrame>(nullptr, nullptr, 0, 0, 2, 0, nullptr, false);
    frame->startTime = n * frameUs;
    // The end is inclusive: picture 2 runs from 80000 to 119999, and picture 3 starts at 120000.
    frame->endTime = frame->startTime + frameUs - 1;
    frame->frameStartTime = frame->startTime;
    frame->frameEndTime = frame->endTime;
    frame->frame = n;
    frame->lastFrame = n;
    // The size is just a number written into the frame, so the cache can be driven over its budget
    // without real pixel data. The byte totals checked below follow this field.
    frame->byteSize = bytes;
    return frame;
}

// Audio block n: second n of the timeline.
std::shared_ptr<AudioFrame> Block(int n, int64_t bytes = blockBytes)
{
    // Widened before multiplying, because n * 1000000 would overflow an int from n = 2148 on.
    const int64_t start = int64_t(n) * 1000000;
    return std::make_shared<AudioFrame>(static_cast<uint64_t>(bytes), start, start + 999999,
                                        static_cast<int>(bytes / 8), false);
}

void FillVideo(CacheManager& cache, int first, int last)
{
    for (int n = first; n <= last; ++n)
        cache.AddVideoFrame(Picture(n));
}

void FillAudio(CacheManager& cache, int first, int last)
{
    for (int n = first; n <= last; ++n)
        cache.AddAudioFrame(Block(n));
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. No cache is passed from one slot to the next; what they share is the
// setting written by init().
class TestCacheManager : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, ahead of the cache being built, so the
    // 2048 that budgetFromSetting() leaves behind does not reach a later test.
    void init() { settings::cacheSize = 256; }

    // A megabyte is 1000000 bytes here, and audio gets 1.2 percent on top of the video budget:
    // 256000000 * 0.012 = 3072000. Requests of 100 and -5 both end at 256 MB. The 32 GB row does
    // not fit into 32 bits, which is why the byte columns are qint64.
    void budget_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::addColumn<qint64>("videoBytes");
        QTest::addColumn<qint64>("audioBytes");
        QTest::newRow("below minimum") << 100 << qint64(256000000) << qint64(3072000);
        QTest::newRow("negative") << -5 << qint64(256000000) << qint64(3072000);
        QTest::newRow("256") << 256 << qint64(256000000) << qint64(3072000);
        QTest::newRow("1024") << 1024 << qint64(1024000000) << qint64(12288000);
        QTest::newRow("32 GB") << 32000 << qint64(32000000000) << qint64(384000000);
    }

    void budget()
    {
        QFETCH(int, megabytes);
        QFETCH(qint64, videoBytes);
        QFETCH(qint64, audioBytes);
        CacheManager cache;
        cache.SetMaximumSize(megabytes);
        QCOMPARE(cache.GetMaximumBytes(), videoBytes);
        QCOMPARE(cache.GetAudioMaximumBytes(), audioBytes);
        QCOMPARE(cache.GetMaximumSize(), int(videoBytes / 1000000));
    }

    void budgetFromSetting()
    {
        // The setting must change before the cache is constructed, since that is when it is read;
        // no SetMaximumSize() call follows.
        settings::cacheSize = 2048;
        CacheManager cache;
        QCOMPARE(cache.GetMaximumSize(), 2048);
    }

    // Pictures may join the list at its front or its back, but not inside the span it already
    // covers. A rejected picture, like a null one, must leave the count and the byte total
    // untouched.
    void videoInsertRules()
    {
        CacheManager cache;
        QVERIFY(cache.GetFirstVideoFrame() == nullptr);
        cache.AddVideoFrame(nullptr);
        QCOMPARE(cache.GetVideoFrameCount(), 0);

        FillVideo(cache, 5, 7);
        // Same start as the last, and a start between first and last: dropped.
        cache.AddVideoFrame(Picture(7));
        cache.AddVideoFrame(Picture(6));
        QCOMPARE(cache.GetVideoFrameCount(), 3);
        QCOMPARE(cache.GetVideoSize(), 3 * pictureBytes);

        // A picture in front is cut to end where the old first began.
        auto front = Picture(2);
        // Picture 2 would end at 119999. Placed before picture 5, which starts at 200000, it gets
        // both end times moved to 199999, so the span has no hole although frames 3 and 4 are
        // missing.
        cache.AddVideoFrame(front);
        QCOMPARE(front->endTime, 5 * frameUs - 1);
        QCOMPARE(front->frameEndTime, 5 * frameUs - 1);
        QCOMPARE(cache.GetVideoStartTime(), 2 * frameUs);
        QCOMPARE(cache.GetVideoMediaStartTime(), 2 * frameUs);
        QCOMPARE(cache.GetVideoFirstFrame(), 2);

        // An appended picture cuts the old last one to end before it.
        auto oldLast = cache.GetLastVideoFrame();
        auto next = Picture(9);
        // startTime moves to 359990 while frameStartTime stays at 360000. The old last picture
        // therefore gets two different ends, endTime 359989 and frameEndTime 359999, each one
        // microsecond before the matching start of the new picture.
        next->startTime -= 10;
        cache.AddVideoFrame(next);
        QCOMPARE(oldLast->endTime, 9 * frameUs - 11);
        QCOMPARE(oldLast->frameEndTime, 9 * frameUs - 1);
        QCOMPARE(cache.GetVideoEndTime(), 10 * frameUs - 1);
        QCOMPARE(cache.GetVideoMediaEndTime(), 10 * frameUs - 1);
        QCOMPARE(cache.GetVideoLastFrame(), 9);
        QCOMPARE(cache.GetVideoFrameCount(), 5);
        QCOMPARE(cache.GetVideoSize(), 5 * pictureBytes);

        // The given time becomes the inclusive end itself, 800000 and not 799999, for both endTime
        // and frameEndTime.
        cache.ExtendLastVideoFrame(20 * frameUs);
        QCOMPARE(cache.GetVideoEndTime(), 20 * frameUs);
        QCOMPARE(cache.GetVideoMediaEndTime(), 20 * frameUs);
        cache.ExtendLastVideoFrame(frameUs); // never shortens
        QCOMPARE(cache.GetLastVideoFrame()->frameEndTime, 20 * frameUs);
    }

    // Ten 32 MB pictures (frames 0..9) against a 256 MB budget; or seven,
    // under budget.
    void trimVideo_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("firstFrame");
        QTest::addColumn<int>("lastFrame");

        QTest::newRow("under budget") << 7 << qint64(6 * frameUs) << true << 0 << 6;
        // Being over budget is not enough to trim: with 160 MB on either side of the start of
        // frame 5, nothing goes although the total is 320 MB.
        QTest::newRow("forward, playhead in the middle") << 10 << qint64(5 * frameUs) << true << 0 << 9;
        // Pictures 0, 1 and 2 leave from the front. After two of them the total is 256 MB, which
        // does not yet count as under budget, so a third goes and 224 MB remain.
        QTest::newRow("forward, most bytes behind") << 10 << qint64(7 * frameUs) << true << 3 << 9;
        QTest::newRow("backward, playhead in the middle") << 10 << qint64(5 * frameUs) << false << 0 << 9;
        // Playing backward, the tail is the side that is no longer needed: pictures 9, 8 and 7 go
        // until 224 MB remain.
        QTest::newRow("backward, most bytes ahead") << 10 << qint64(2 * frameUs) << false << 0 << 6;
        // The bulk of the bytes lies where playback is heading, so the cache keeps them and stays
        // at 320 MB. The next row is the mirror image.
        QTest::newRow("forward, most bytes ahead") << 10 << qint64(2 * frameUs) << true << 0 << 9;
        QTest::newRow("backward, most bytes behind") << 10 << qint64(7 * frameUs) << false << 0 << 9;
        // Past everything cached: exactly one picture per trim.
        QTest::newRow("playhead past the end") << 10 << qint64(50 * frameUs) << true << 1 << 9;
        QTest::newRow("past the end, backward") << 10 << qint64(50 * frameUs) << false << 1 << 9;
    }

    void trimVideo()
    {
        QFETCH(int, pictures);
        QFETCH(qint64, time);
        QFETCH(bool, forward);
        QFETCH(int, firstFrame);
        QFETCH(int, lastFrame);

        CacheManager cache;
        FillVideo(cache, 0, pictures - 1);
        cache.TrimVideo(time, forward, 0.5);
        QCOMPARE(cache.GetVideoFirstFrame(), firstFrame);
        QCOMPARE(cache.GetVideoLastFrame(), lastFrame);
        QCOMPARE(cache.GetVideoFrameCount(), lastFrame - firstFrame + 1);
        QCOMPARE(cache.GetVideoSize(), (lastFrame - firstFrame + 1) * pictureBytes);
        QCOMPARE(cache.GetVideoStartTime(), firstFrame * frameUs);
        QCOMPARE(cache.GetVideoEndTime(), (lastFrame + 1) * frameUs - 1);
        // The comparison is strict, so a cache filled to exactly its budget takes no more. Rows
        // that end with seven pictures give true, those that stay at 288 or 320 MB give false.
        QCOMPARE(cache.CanCacheVideo(), cache.GetVideoSize() < cache.GetMaximumBytes());
    }

    void trimmedPicturesAreReleased()
    {
        CacheManager cache;
        FillVideo(cache, 0, 9);
        // A weak pointer does not keep the picture alive. Its expiry right after the trim shows
        // that TrimVideo() drops pictures at once and does not park them on the deferred list.
        std::weak_ptr<VideoFrame> first = cache.GetFirstVideoFrame();
        cache.TrimVideo(9 * frameUs, true, 0.5);
        QVERIFY(first.expired());
    }

    // Pictures of frames 0..2; the lookup returns [covering, previous, next].
    void videoLookup_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QList<int>>("frames"); // -1 for an empty entry

        QTest::newRow("first picture, first us") << qint64(0) << QList<int>{0, -1, 1};
        QTest::newRow("first picture, last us") << qint64(frameUs - 1) << QList<int>{0, -1, 1};
        // Picture 0 ends at 39999 inclusive, so 40000 belongs to picture 1 and picture 0 becomes
        // the previous one.
        QTest::newRow("boundary") << qint64(frameUs) << QList<int>{1, 0, 2};
        QTest::newRow("last picture") << qint64(3 * frameUs - 1) << QList<int>{2, 1, -1};
        // Outside the span the neighbours are empty as well, even though picture 2 ended just one
        // microsecond earlier.
        QTest::newRow("after the span") << qint64(3 * frameUs) << QList<int>{-1, -1, -1};
        QTest::newRow("before the span") << qint64(-1) << QList<int>{-1, -1, -1};
    }

    void videoLookup()
    {
        QFETCH(qint64, time);
        QFETCH(QList<int>, frames);

        CacheManager cache;
        FillVideo(cache, 0, 2);
        CacheManager::VideoFrameList found;
        cache.GetVideoFrame(time, found);
        // Three entries come back even when nothing covers the time, so a caller can index them
        // directly but has to test each one for null.
        QCOMPARE(found.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(found[i] ? found[i]->frame : -1, frames[i]);
        auto alone = cache.FindVideoFrame(time);
        QCOMPARE(alone ? alone->frame : -1, frames[0]);

        CacheManager empty;
        found.clear();
        empty.GetVideoFrame(time, found);
        QCOMPARE(found, (CacheManager::VideoFrameList{nullptr, nullptr, nullptr}));
    }

    // A long run of pictures with an uneven frame duration: every time
    // finds the picture whose frame-aligned span holds it.
    void videoLookupEveryFrame()
    {
        CacheManager cache;
        cache.SetMaximumSize(100000);
        const double duration = 1001000000.0 / 24000.0;
        // A frame lasts 41708.33 microseconds, so rounding up gives starts 0, 41709, 83417 and
        // 125125, and spans of 41709 or 41708. A fixed duration cannot find the picture: the last
        // microsecond of frame 2 is 125124, and 125124 / 41708 is exactly 3.
        auto bound = [duration](int n) { return static_cast<int64_t>(std::ceil(n * duration)); };
        for (int n = 0; n < 500; ++n) {
            auto p = Picture(n, 1);
            p->startTime = p->frameStartTime = bound(n);
            p->endTime = p->frameEndTime = bound(n + 1) - 1;
            cache.AddVideoFrame(p);
        }
        for (int n = 0; n < 500; ++n) {
            QCOMPARE(cache.FindVideoFrame(bound(n))->frame, n);
            QCOMPARE(cache.FindVideoFrame(bound(n + 1) - 1)->frame, n);
        }
    }

    void deferredVideoRelease()
    {
        CacheManager cache;
        cache.SetMaximumSize(100000);
        std::vector<std::weak_ptr<VideoFrame>> watch;
        for (int n = 0; n < 30; ++n) {
            auto p = Picture(n, 1000);
            watch.push_back(p);
            // Moving p leaves the test with weak pointers alone, so alive() counts the pictures
            // that the cache still holds, be they cached or deferred.
            cache.AddVideoFrame(std::move(p));
        }
        // With false the cached list is emptied at once but its pictures are parked for later, so
        // count, size and end time read zero while 30 pictures are still alive.
        cache.ClearVideoCache(false);
        QCOMPARE(cache.GetVideoFrameCount(), 0);
        QCOMPARE(cache.GetVideoSize(), qint64(0));
        QCOMPARE(cache.GetVideoEndTime(), qint64(0));
        QVERIFY(cache.HasDeferredVideoFrames());
        auto alive = [&watch] {
            int n = 0;
            for (const auto& w : watch)
                n += w.expired() ? 0 : 1;
            return n;
        };
        QCOMPARE(alive(), 30);
        // Release works in batches: five calls take the 30 pictures down to 5, which spreads the
        // cost of freeing them.
        for (int i = 0; i < 5; ++i)
            cache.ReleaseDeferredVideoFrames();
        QCOMPARE(alive(), 5);
        QVERIFY(watch.front().expired()); // released from the front

        CacheManager::VideoFrameList taken;
        // The remaining five pass to the caller, whose list then holds the last references.
        // Clearing that list is what frees them.
        cache.TakeDeferredVideoFrames(taken);
        QCOMPARE(taken.size(), 5);
        QVERIFY(!cache.HasDeferredVideoFrames());
        taken.clear();
        QCOMPARE(alive(), 0);

        // An immediate clear also lets go of what was deferred before.
        FillVideo(cache, 0, 3);
        cache.ClearVideoCache(false);
        FillVideo(cache, 10, 12);
        cache.ClearVideoCache(true);
        QVERIFY(!cache.HasDeferredVideoFrames());
        QCOMPARE(cache.GetVideoFrameCount(), 0);
    }

    void audioInsertRules()
    {
        CacheManager cache;
        cache.AddAudioFrame(nullptr);
        QCOMPARE(cache.GetAudioFrameCount(), 0);
        FillAudio(cache, 3, 5);
        QCOMPARE(cache.GetAudioStartTime(), qint64(3000000));
        QCOMPARE(cache.GetAudioEndTime(), qint64(5999999));
        QCOMPARE(cache.GetAudioSize(), 3 * blockBytes);

        cache.AddAudioFrame(Block(5)); // same start as the last
        cache.AddAudioFrame(Block(4)); // between
        QCOMPARE(cache.GetAudioFrameCount(), 3);

        // In front: keeps its own end time.
        auto front = Block(1);
        // Block 1 ends at 1999999 and block 3 starts at 3000000, so second 2 stays a gap. Video
        // would have stretched the picture in front; audio needs an explicit filler, as in
        // gapFillers().
        cache.AddAudioFrame(front);
        QCOMPARE(front->endTime, qint64(1999999));
        QCOMPARE(cache.GetAudioStartTime(), qint64(1000000));
        // Appended: the old last block is cut to end before it.
        auto last = cache.FindAudioFrame(5500000, false);
        auto overlap = Block(6);
        overlap->startTime -= 500;
        // The new block starts at 5999500, so block 5 now ends at 5999499. Its byte count is not
        // reduced, which is why the total below is five whole blocks.
        cache.AddAudioFrame(overlap);
        QCOMPARE(last->endTime, qint64(5999499));
        QCOMPARE(cache.GetAudioEndTime(), qint64(6999999));
        QCOMPARE(cache.GetAudioSize(), 5 * blockBytes);
    }

    // The cursor marks the block being read. With true as its second argument FindAudioFrame()
    // puts the cursor on the block it finds, or drops it on a miss; with false it looks without
    // setting one.
    void audioCursor()
    {
        CacheManager cache;
        QVERIFY(!cache.HasAudioCursor());
        FillAudio(cache, 3, 6);

        // A cursor pointing at no block is never moved onto one.
        cache.AddAudioFrame(Block(2));
        QVERIFY(!cache.HasAudioCursor());
        QVERIFY(cache.GetNextAudioFrame(true) == nullptr);
        QVERIFY(!cache.HasAudioCursor());

        auto at4 = cache.FindAudioFrame(4000000, true);
        QCOMPARE(at4->startTime, qint64(4000000));
        // Front insert shifts the cursor with its block.
        cache.AddAudioFrame(Block(1));
        QCOMPARE(cache.GetCurrentAudioFrame(), at4);
        // The argument is a direction, and both directions move the cursor: false steps back from
        // block 4 to block 3, then true steps forward to block 4 again.
        QCOMPARE(cache.GetNextAudioFrame(false)->startTime, qint64(3000000));
        QCOMPARE(cache.GetNextAudioFrame(true), at4);

        // Walking off the end waits there; the next appended block is read.
        cache.FindAudioFrame(6000000, true);
        // Null here means that block 6 was the last one, not that the cursor is lost. A reader
        // that runs dry can thus go on with block 7 without a new search.
        QVERIFY(cache.GetNextAudioFrame(true) == nullptr);
        QVERIFY(cache.HasAudioCursor());
        cache.AddAudioFrame(Block(7));
        QCOMPARE(cache.GetCurrentAudioFrame()->startTime, qint64(7000000));

        // Outside the span: no cursor.
        QVERIFY(cache.FindAudioFrame(99000000, true) == nullptr);
        QVERIFY(!cache.HasAudioCursor());
        QVERIFY(cache.GetCurrentAudioFrame() == nullptr);
        QVERIFY(cache.FindAudioFrame(1000000, false));
        QVERIFY(!cache.HasAudioCursor());

        // A clear drops the cursor: its block is gone.
        cache.FindAudioFrame(4000000, true);
        cache.ClearAudioCache(false);
        QVERIFY(!cache.HasAudioCursor());
        QCOMPARE(cache.GetAudioFrameCount(), 0);
        QCOMPARE(cache.GetAudioStartTime(), qint64(0));
        QVERIFY(cache.HasDeferredAudioFrames());
        // New blocks must not revive the old cursor, even where they take the same places in the
        // list. The reader has to search again.
        FillAudio(cache, 0, 2);
        QVERIFY(cache.GetCurrentAudioFrame() == nullptr);
    }

    // Ten blocks are 3840000 bytes against a budget of 3072000. Unlike TrimVideo(), a call stops
    // after one removal: the nine blocks left are 3456000 bytes, still over budget.
    void trimAudio_data()
    {
        QTest::addColumn<int>("blocks");     // seconds 0..blocks-1
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<qint64>("startTime"); // cached span afterwards
        QTest::addColumn<qint64>("endTime");

        QTest::newRow("under budget") << 7 << qint64(6500000) << true << qint64(0) << qint64(6999999);
        QTest::newRow("forward, middle") << 10 << qint64(5000000) << true << qint64(0) << qint64(9999999);
        QTest::newRow("forward, behind") << 10 << qint64(7000000) << true << qint64(1000000)
                                         << qint64(9999999);
        QTest::newRow("backward, ahead") << 10 << qint64(2000000) << false << qint64(0)
                                         << qint64(8999999);
        QTest::newRow("backward, middle") << 10 << qint64(5000000) << false << qint64(0)
                                          << qint64(9999999);
        // Far over budget, still one block per call.
        QTest::newRow("past the end") << 40 << qint64(90000000) << true << qint64(1000000)
                                      << qint64(39999999);
    }

    void trimAudio()
    {
        QFETCH(int, blocks);
        QFETCH(qint64, time);
        QFETCH(bool, forward);
        QFETCH(qint64, startTime);
        QFETCH(qint64, endTime);

        CacheManager cache;
        FillAudio(cache, 0, blocks - 1);
        cache.TrimAudio(time, forward, 0.5);
        QCOMPARE(cache.GetAudioStartTime(), startTime);
        QCOMPARE(cache.GetAudioEndTime(), endTime);
        // The end is inclusive, hence the + 1: a span of 1000000 to 9999999 is 9 seconds, so 9
        // blocks or 3456000 bytes.
        QCOMPARE(cache.GetAudioSize(), (endTime + 1 - startTime) / 1000000 * blockBytes);
    }

    void trimAudioMovesCursorWithItsBlock()
    {
        CacheManager cache;
        FillAudio(cache, 0, 9);
        auto at5 = cache.FindAudioFrame(5000000, true);
        // Block 0 leaves, so block 5 moves from sixth to fifth place. The cursor has to follow the
        // block and not its place.
        cache.TrimAudio(7000000, true, 0.5);
        QCOMPARE(cache.GetCurrentAudioFrame(), at5);

        // The cursor's own block leaves: no cursor, not the next block.
        cache.FindAudioFrame(1000000, true);
        // Nine blocks still exceed the budget, so this second call removes block 1, by now the
        // first in the list and the one under the cursor.
        cache.TrimAudio(7000000, true, 0.5);
        QVERIFY(!cache.HasAudioCursor());
        QVERIFY(cache.GetCurrentAudioFrame() == nullptr);
    }

    void gapFillers()
    {
        CacheManager cache;
        // The two calls treat their end differently: prepending takes end minus start as the
        // length, so 500 to 500 is empty, while appending counts the end itself.
        cache.PrependEmptyAudio(500, 500); // no length: nothing
        QCOMPARE(cache.GetAudioFrameCount(), 0);
        cache.AppendEmptyAudio(500, 500); // one microsecond
        QCOMPARE(cache.GetAudioFrameCount(), 1);
        QCOMPARE(cache.GetAudioStartTime(), qint64(500));
        QCOMPARE(cache.GetAudioEndTime(), qint64(500));
        QVERIFY(cache.FindAudioFrame(500, false)->isEmpty);
        QCOMPARE(cache.GetAudioSize(), qint64(0)); // fillers hold no bytes

        CacheManager audio;
        FillAudio(audio, 2, 2);
        // Before the cached audio: ends right before it, whatever was asked.
        audio.PrependEmptyAudio(0, 5000000);
        auto before = audio.FindAudioFrame(0, false);
        QVERIFY(before && before->isEmpty);
        QCOMPARE(before->endTime, qint64(1999999));
        // A filler states how many bytes its span would need but carries no data, so the cached
        // size below stays at one real block.
        QCOMPARE(before->sizeBytes, quint64(TimeToAudioBytes(1999999)));
        QCOMPARE(before->data.size(), 0);
        QCOMPARE(before->sampleFrames, int(TimeToAudioBytes(1999999) / 8));
        // After it: starts right after it.
        audio.AppendEmptyAudio(0, 3999999);
        auto after = audio.FindAudioFrame(3500000, false);
        QVERIFY(after && after->isEmpty);
        QCOMPARE(after->startTime, qint64(3000000));
        // From 3000000 to 3999999 with both ends counted is one full second, hence 384000 bytes.
        QCOMPARE(after->sizeBytes, quint64(384000));
        QCOMPARE(audio.GetAudioFrameCount(), 3);
        QCOMPARE(audio.GetAudioSize(), blockBytes);
        // Nothing left to fill.
        audio.AppendEmptyAudio(0, 3999999);
        // The next free time is 4000000, already past the requested end.
        QCOMPARE(audio.GetAudioFrameCount(), 3);

        // A gap longer than an int counts sample frames (13 hours).
        CacheManager longGap;
        longGap.AppendEmptyAudio(0, int64_t(13) * 3600 * 1000000 - 1);
        auto gap = longGap.FindAudioFrame(0, false);
        QVERIFY(gap);
        QCOMPARE(gap->sizeBytes, quint64(13) * 3600 * 384000);
        // 46800 seconds at 48000 sample frames make 2246400000, more than the int limit of
        // 2147483647. The count stops at that limit, while sizeBytes keeps the full length in 64
        // bits.
        QCOMPARE(gap->sampleFrames, std::numeric_limits<int>::max());
    }

    void cacheInfoText()
    {
        CacheManager cache;
        FillAudio(cache, 1, 2);
        FillVideo(cache, 0, 1);
        // Seconds are printed with six significant digits, so 2.999999 shows as 3 while 0.079999
        // stays as it is; the exact microseconds follow in brackets. Sizes are in units of 1000000
        // bytes: two blocks are 0.768 MB.
        const QString expected = QStringLiteral(
            "--------------------\n"
            "Cache Info (OutputID: 0)\n"
            "\tAudio Frame Count: 2\n"
            "\tAudio Start Time: 1 (1000000)\n"
            "\tAudio End Time: 3 (2999999)\n"
            "\tAudio Size: 0.768 MB\n"
            "\tAudio Maximum Size: 3.072 MB\n\n"
            "\tVideo Frame Count: 2\n"
            "\tVideo Start Time: 0 (0)\n"
            "\tVideo End Time: 0.079999 (79999)\n"
            "\tVideo Size: 64 MB\n"
            "\tVideo Maximum Size: 256 MB\n"
            "--------------------\n");
        QCOMPARE(cache.CacheInfoText(QStringLiteral("OutputID: 0")), expected);
    }

    // A decode thread fills and trims both lists while an audio-output
    // thread walks the cursor and the GUI thread reads spans and pictures.
    // Run under ThreadSanitizer this shows the hand-over is race-free.
    void threadsShareTheCache()
    {
        CacheManager cache;
        std::atomic<bool> done{false};
        std::atomic<int64_t> playhead{0};

        std::thread decoder([&] {
            for (int n = 0; n < 400; ++n) {
                // At 8 MB each, 32 pictures reach the budget, so trimming sets in early and goes
                // on while the other threads read.
                cache.AddVideoFrame(Picture(n, 8000000));
                cache.AddAudioFrame(Block(n, 96000));
                playhead = int64_t(n) * frameUs;
                cache.TrimVideo(playhead, true, 0.5);
                cache.TrimAudio(int64_t(n) * 1000000, true, 0.5);
                // The clears come at n = 99, 199, 299 and 399 and take blocks away from under the
                // audio thread's cursor. After the last one both lists are empty and just deferred
                // frames may remain.
                if (n % 100 == 99) {
                    cache.ClearVideoCache(false);
                    cache.ClearAudioCache(false);
                }
                cache.ReleaseDeferredVideoFrames();
                cache.ReleaseDeferredAudioFrames();
            }
            done = true;
        });
        std::thread audioOutput([&] {
            while (!done) {
                // The decoder may trim or clear between these calls, so a cursor seen here can be
                // gone by the next one. The loop copes by searching again from the start of the
                // cached span.
                if (!cache.HasAudioCursor() || !cache.GetCurrentAudioFrame())
                    cache.FindAudioFrame(cache.GetAudioStartTime(), true);
                else
                    cache.GetNextAudioFrame(true);
            }
        });
        int reads = 0;
        while (!done) {
            CacheManager::VideoFrameList found;
            cache.GetVideoFrame(playhead, found);
            QCOMPARE(found.size(), 3);
            // Adds one per pass while both totals are non-negative, so the check after the loop
            // shows that this thread read the cache before the decoder finished.
            reads += cache.GetVideoSize() >= 0 && cache.GetAudioSize() >= 0;
            (void)cache.GetFirstVideoFrame();
            (void)cache.CacheInfoText(QString());
        }
        decoder.join();
        audioOutput.join();
        QVERIFY(reads > 0);
        QVERIFY(cache.GetVideoSize() < cache.GetMaximumBytes() + 8000000);
        CacheManager::VideoFrameList leftVideo;
        // Frames left over from the last batch release are handed out here. Taking them must leave
        // both deferred lists empty.
        cache.TakeDeferredVideoFrames(leftVideo);
        CacheManager::AudioFrameList leftAudio;
        cache.TakeDeferredAudioFrames(leftAudio);
        QVERIFY(!cache.HasDeferredVideoFrames());
        QVERIFY(!cache.HasDeferredAudioFrames());
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestCacheManager)
#include "tst_cachemanager.moc"
