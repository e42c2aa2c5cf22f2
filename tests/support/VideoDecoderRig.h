#pragma once

// A movie opened the way the player opens it: a probed Source and a video
// decoder with its inline worker, so that everything runs on the test's
// thread. Emitted frames are queued in `frames` (null markers included).
// Header-only: for tests that link the media layer.

#include "app/FrameTime.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecoder.h"

#include "PictureMd5.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <deque>
#include <memory>

namespace testsupport {

// A decoded picture: its frame number and the md5 of its pixels.
struct DecodedPicture
{
    int index;
    QByteArray md5;
};

class VideoDecoderRig
{
public:
    explicit VideoDecoderRig(const QString& path, bool isExport = false)
        : source(std::make_unique<Source>(path, QString(), QUuid())), decoder(isExport)
    {
        AvParser().Parse(source.get(), 0);
        QObject::connect(&decoder, &VideoDecoder::VideoFrameDecoded,
                         [this](const VideoFramePtr& f) { frames.push_back(f); });
        decoder.UseInlineWorker();
    }
    ~VideoDecoderRig() { decoder.Shutdown(); }
    VideoDecoderRig(const VideoDecoderRig&) = delete;
    VideoDecoderRig& operator=(const VideoDecoderRig&) = delete;

    // Video stream 0.
    bool Open() { return decoder.Open(source.get(), 0, 0); }
    const VideoStreamInfo& Info() const { return *decoder.GetStreamInfo(); }

    // The frame number a picture shows: the frame its middle falls in.
    int Index(const VideoFrame& f) const
    {
        return TimeToFrame(f.startTime + (f.endTime - f.startTime) / 2, Info().frameDuration);
    }

    // Seeks forwards to frame n and returns the first picture delivered at
    // or after it ({-1, {}} when none comes). The queue is taken from the
    // front up to that picture; what came after it stays queued.
    DecodedPicture SeekTo(int n)
    {
        decoder.SetForward(true);
        decoder.Seek(FrameToTime(n, Info().frameDuration));
        frames.clear();
        for (int step = 0; step < 5000; ++step) {
            const DecodeStatus status = decoder.DecodeNext();
            while (!frames.empty()) {
                VideoFramePtr f = std::move(frames.front());
                frames.pop_front();
                if (f && Index(*f) >= n)
                    return {Index(*f), PictureMd5(*f)};
            }
            if (status != DecodeStatus::Ok)
                break;
        }
        return {-1, {}};
    }

    std::unique_ptr<Source> source;
    VideoDecoder decoder;
    std::deque<VideoFramePtr> frames;
};

} // namespace testsupport
