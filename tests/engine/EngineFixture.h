#pragma once

// A real engine on generated media for the engine manager's tests: source
// timelines parsed by the engine's own parse workers, the pictures each
// viewer output receives, and the reference pictures ffmpeg decodes.

#include "engine/AvManager.h"
#include "timeline/Timeline.h"
#include "media/VideoFrame.h"

#include "TestSupport.h"

#include <QCryptographicHash>
#include <QMap>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace fixture {

// The bytes of a picture's planes without row padding: for an 8-bit 4:2:0
// picture exactly one frame of ffmpeg's rawvideo yuv420p.
inline QByteArray PictureBytes(const VideoFrame& frame)
{
    QByteArray bytes;
    for (int i = 0; i < frame.GetPlaneCount(); ++i)
        for (int y = 0; y < frame.GetPlaneRows(i); ++y)
            bytes.append(reinterpret_cast<const char*>(frame.GetPlaneData(i))
                             + int64_t(y) * frame.GetPlaneLineSize(i),
                         frame.GetPlaneRowBytes(i));
    return bytes;
}

// The md5 of every frame of a movie as ffmpeg decodes it to yuv420p, in
// display order.
class ReferenceFrames
{
public:
    bool Load(const QString& path)
    {
        int code = -1;
        const QByteArray text = testsupport::RunProgram(
            testsupport::FfmpegPath(),
            {"-v", "error", "-i", path, "-f", "framemd5", "-pix_fmt", "yuv420p", "-"}, &code);
        for (const QByteArray& line : text.split('\n'))
            if (!line.startsWith('#') && line.count(',') == 5)
                md5s << line.mid(line.lastIndexOf(',') + 1).trimmed();
        return code == 0 && !md5s.isEmpty();
    }
    int Count() const { return int(md5s.size()); }
    bool Matches(const VideoFrame& frame) const
    {
        return frame.frame >= 0 && frame.frame < Count()
               && QCryptographicHash::hash(PictureBytes(frame), QCryptographicHash::Md5).toHex()
                      == md5s[frame.frame];
    }

private:
    QList<QByteArray> md5s;
};

// One picture an output received, with the clock's frame at that moment.
struct Delivered
{
    int outputId;
    VideoFramePtr picture;
    int clockFrame;
};

class Engine : public QObject
{
public:
    Engine()
    {
        av = std::make_unique<AvManager>();
        connect(av.get(), &AvManager::VideoFrameChanged, this,
                [this](int outputId, VideoFramePtr picture, VideoFramePtr, VideoFramePtr) {
                    const Timeline* primary = av->GetPrimaryTimeline();
                    delivered.push_back({outputId, picture,
                                         primary ? primary->TimeToFrame(av->GetPlaybackTime()) : -1});
                });
        connect(av.get(), &AvManager::TaskStarted, this,
                [this](int id, AvWorkerTask* task) { taskTypes[id] = task->type; });
        connect(av.get(), &AvManager::PlaybackFrameChanged, this,
                [this](int frame) { clockFrames.append(frame); });
    }

    ~Engine() override
    {
        av->ShutdownAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        timelines.clear();
        av.reset();
    }

    // A source timeline of a generated file, parsed by the engine.
    Timeline* OpenSource(const QString& name) { return OpenPath(testsupport::MediaPath(name)); }

    // A source timeline of any path, parsed by the engine (null when the
    // parse did not end in time).
    Timeline* OpenPath(const QString& path)
    {
        auto timeline = std::make_unique<Timeline>(path, QString(), QUuid::createUuid());
        QSignalSpy parsed(timeline.get(), &Timeline::SourceParsed);
        av->ParseSource(timeline.get());
        if (!parsed.wait(10000))
            return nullptr;
        timelines.push_back(std::move(timeline));
        return timelines.back().get();
    }

    // The last picture output received (null when none).
    VideoFramePtr LastPicture(int outputId) const
    {
        for (auto it = delivered.rbegin(); it != delivered.rend(); ++it)
            if (it->outputId == outputId)
                return it->picture;
        return {};
    }
    int LastFrame(int outputId) const
    {
        const VideoFramePtr p = LastPicture(outputId);
        return p ? p->frame : -2;
    }

    std::unique_ptr<AvManager> av;
    std::vector<std::unique_ptr<Timeline>> timelines;
    std::vector<Delivered> delivered;
    QList<int> clockFrames;
    // Task type by worker id, for the workers started after construction
    // (not the audio output, which the constructor starts).
    QMap<int, int> taskTypes;
};

} // namespace fixture
