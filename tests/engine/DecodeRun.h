#pragma once

// One decode task on a thread of its own, driven as the engine's worker
// drives it, and what it hands out to the viewer; shared by the decode-loop
// tests.

#include "engine/DecodeManager.h"

#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "media/VideoFrame.h"

#include <QCryptographicHash>
#include <QMutex>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>

namespace decoderun {

// What the viewer would have been handed, taken down on the decode thread.
struct Picture
{
    bool present = false;
    bool isEmpty = false;
    int frame = -1;
    int lastFrame = -1;
    int64_t frameStartTime = -1;
    int64_t frameEndTime = -1;
    QByteArray md5; // of the picture's rows, as ffmpeg's framemd5 counts them

    static Picture Of(const std::shared_ptr<VideoFrame>& f)
    {
        Picture p;
        if (!f)
            return p;
        p.present = true;
        p.isEmpty = f->isEmpty;
        p.frame = f->frame;
        p.lastFrame = f->lastFrame;
        p.frameStartTime = f->frameStartTime;
        p.frameEndTime = f->frameEndTime;
        if (!f->isEmpty && !f->isMissing) {
            QCryptographicHash hash(QCryptographicHash::Md5);
            for (int i = 0; i < f->GetPlaneCount(); ++i)
                for (int r = 0; r < f->GetPlaneRows(i); ++r)
                    hash.addData(QByteArrayView(
                        reinterpret_cast<const char*>(f->GetPlaneData(i)) + qsizetype(r) * f->GetPlaneLineSize(i),
                        f->GetPlaneRowBytes(i)));
            p.md5 = hash.result().toHex();
        }
        return p;
    }
};

struct HandOut
{
    Picture picture, previous, next;
};

// One decode task on a thread of its own, driven the way the engine's worker
// drives it: requests are queued to the thread and delivered by the loop.
class DecodeRun
{
public:
    DecodeRun(Timeline* t, int type) : timeline(t), decodeType(type)
    {
        context.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(&context, [this] { Run(); }, Qt::QueuedConnection);
        QTRY_VERIFY(manager.load());
    }
    ~DecodeRun() { Stop(false); }

    // The worker's seek request: only when the playback time is not cached.
    void Seek()
    {
        QMetaObject::invokeMethod(&context, [this] {
            DecodeManager* m = manager.load();
            const bool cached = decodeType == DecodeManager::VideoDecode
                                    ? timeline->IsVideoCachedAtPlaybackTime()
                                    : timeline->IsAudioCachedAtPlaybackTime();
            if (m && !cached)
                m->SeekToPlaybackTime(false);
        }, Qt::QueuedConnection);
    }

    // The worker's decode-track update (after the GUI thread made new copies).
    void UpdateDecodeTrack()
    {
        QMetaObject::invokeMethod(&context, [this] {
            if (DecodeManager* m = manager.load())
                m->ResetDecodeTrack();
        }, Qt::QueuedConnection);
    }

    // Queued like the worker's stop request, or called straight from this
    // thread.
    void Stop(bool direct)
    {
        if (!thread.isRunning())
            return;
        if (direct) {
            if (DecodeManager* m = manager.load())
                m->Stop();
        } else {
            QMetaObject::invokeMethod(&context, [this] {
                if (DecodeManager* m = manager.load())
                    m->Stop();
            }, Qt::QueuedConnection);
        }
        thread.quit();
        QVERIFY(thread.wait(20000));
    }

    QList<HandOut> HandOuts() const
    {
        QMutexLocker lock(&mutex);
        return handOuts;
    }
    int HandOutCount() const { return HandOuts().size(); }
    // Track copies the manager still held when its task ended (-1 running).
    int TracksLeft() const { return tracksLeft.load(); }

    // The newest hand-out whose picture covers the timeline frame (among
    // those from index `from` on).
    std::optional<HandOut> Covering(int frame, int from = 0) const
    {
        const int64_t time = timeline->FrameToTime(frame);
        const QList<HandOut> all = HandOuts();
        for (qsizetype i = all.size() - 1; i >= from; --i) {
            const Picture& p = all[i].picture;
            if (p.present && p.frameStartTime <= time && time <= p.frameEndTime)
                return all[i];
        }
        return std::nullopt;
    }

private:
    void Run()
    {
        DecodeManager m;
        QObject::connect(&m, &DecodeManager::VideoFrameChanged, &m,
                         [this](std::shared_ptr<VideoFrame> f, std::shared_ptr<VideoFrame> p,
                                std::shared_ptr<VideoFrame> n) {
                             const HandOut h{Picture::Of(f), Picture::Of(p), Picture::Of(n)};
                             QMutexLocker lock(&mutex);
                             handOuts << h;
                         }, Qt::DirectConnection);
        manager.store(&m);
        m.StartDecoding(timeline, decodeType, false);
        tracksLeft.store(int(m.findChildren<Track*>().size()));
        manager.store(nullptr);
        m.DeleteDecoders();
    }

    Timeline* timeline;
    const int decodeType;
    QThread thread;
    QObject context;
    std::atomic<DecodeManager*> manager{nullptr};
    std::atomic<int> tracksLeft{-1};
    mutable QMutex mutex;
    QList<HandOut> handOuts;
};

} // namespace decoderun
