#pragma once

// Hand-made sources for the media-model tests: empty files on disk whose
// stream records are filled in here as a probe would fill them, so clips,
// tracks and timelines can be laid out without decoding anything.

#include "timeline/Clip.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/StreamInfo.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace fixture {

// Fills file 0 of a source with one video stream of the given rate and frame
// count (and an audio stream when asked), as a probe does before it
// announces itself.
inline void FillByHand(Source* source, double fps, int frames, bool audio = false)
{
    VideoStreamInfo video;
    video.isValid = true;
    video.streamIndex = 0;
    video.fileIndex = 0;
    video.width = 64;
    video.height = 48;
    video.rotation = 90;
    video.frameRate = fps;
    video.frameDuration = FrameDurationUs(fps);
    video.frameRateNum = int(fps);
    video.frameRateDen = 1;
    video.frameCount = frames;
    const int v = source->AppendVideoStreamInfo(0);
    source->SetVideoStreamInfo(0, v, video);
    if (audio) {
        AudioStreamInfo info;
        info.isValid = true;
        info.streamIndex = 1;
        const int a = source->AppendAudioStreamInfo(0);
        source->SetAudioStreamInfo(0, a, info);
    }
    source->SetDuration(int64_t(frames * video.frameDuration) - 1);
    source->SetFileParsedAt(0);
}

// FillByHand, then the announcement of the probe.
inline void ProbeByHand(Source* source, double fps, int frames, bool audio = false)
{
    FillByHand(source, fps, frames, audio);
    source->NotifyParsed();
}

// Empty movie files in a temporary folder.
class MediaFiles
{
public:
    QString Make(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }

private:
    QTemporaryDir dir;
};

// A MediaSource clip whose source has been probed by hand.
inline Clip* MakeSourceClip(MediaFiles& files, const QString& name, double fps, int frames,
                            bool audio = false)
{
    auto* clip = new Clip(files.Make(name), QString(), QUuid());
    ProbeByHand(clip->GetSource(), fps, frames, audio);
    return clip;
}

} // namespace fixture
