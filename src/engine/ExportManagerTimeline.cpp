// ExportManager: the timeline export. The audio task decodes its copy of the
// timeline on its own thread and writes the audio into an AAC encoder (for a
// movie fitted clip by clip to the pictures' time, ExportAudioFitter); the
// video task has its copy decoded on a further thread (ExportWorker) and
// writes every frame of the range into an H.264 encoder or an image-sequence
// writer, starting a new one whenever the pictures' size, orientation, layout
// or colour description changes.

#include "engine/ExportManager.h"

#include "engine/DecodeManager.h"
#include "engine/ExportAudioFitter.h"
#include "engine/ExportProperties.h"
#include "engine/ExportWorker.h"
#include "media/MediaTime.h"
#include "media/StreamInfo.h"
#include "timeline/Timeline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kExportCacheMb = 256;
constexpr int64_t kAudioChunkUs = 500000;
constexpr int64_t kDecodeStepUs = 1000000;
constexpr unsigned long kDecodeStopWaitMs = 500;
// How often a video task waiting for pictures looks at the cancel flag.
constexpr int kCancelCheckMs = 50;
// How often the video task looks whether the audio task has ended.
constexpr unsigned long kAudioWaitPollMs = 20;

// The colour names ffmpeg is given; a stream's name outside these is left out.
const QStringList kKnownRanges{"tv", "mpeg", "limited", "pc", "jpeg", "full"};
const QStringList kKnownColorSpaces{
    "rgb",      "bt709",     "fcc",       "bt470bg",           "smpte170m",
    "smpte240m", "ycgco",    "ycocg",     "bt2020nc",          "bt2020_ncl",
    "bt2020c",  "bt2020_cl", "smpte2085", "chroma-derived-nc", "chroma-derived-c",
    "ictcp",    "ipt-c2",    "ycgco-re",  "ycgco-ro"};
const QStringList kKnownPrimaries{"bt709",    "bt470m",   "bt470bg",  "smpte170m", "smpte240m",
                                  "film",     "bt2020",   "smpte428", "smpte428_1", "smpte431",
                                  "smpte432", "jedec-p22", "ebu3213"};
const QStringList kKnownTransfers{
    "bt709",        "gamma22",      "gamma28",      "smpte170m",    "smpte240m", "linear",
    "log100",       "log",          "log316",       "log_sqrt",     "iec61966-2-4",
    "iec61966_2_4", "bt1361e",      "bt1361",       "iec61966-2-1", "iec61966_2_1",
    "bt2020-10",    "bt2020_10bit", "bt2020-12",    "bt2020_12bit", "smpte2084",
    "smpte428",     "smpte428_1",   "arib-std-b67"};

QString Known(const QStringList& list, const QString& name)
{
    return list.contains(name) ? name : QString();
}

// What a picture asks of the running encoder's input.
struct InputProperties
{
    int width = 1;
    int height = 1;
    int rotation = 0;
    bool linear = false;
    float sampleAspectRatio = 1.0f;
    int kind = 0;
    QString primaries;
    QString transfer;
    QString colorSpace;
    QString range;
};

InputProperties ReadInputProperties(const VideoFrame& frame)
{
    InputProperties in;
    in.kind = frame.pixelLayout;
    if (const VideoStreamInfo* info = frame.streamInfo) {
        in.rotation = info->rotation;
        in.linear = info->isLinear;
        in.sampleAspectRatio = info->sampleAspectRatio > 0.0f ? info->sampleAspectRatio : 1.0f;
        in.primaries = Known(kKnownPrimaries, info->colorPrimaries);
        in.transfer = Known(kKnownTransfers, info->colorTransfer);
        in.colorSpace = Known(kKnownColorSpaces, info->colorSpace);
        // The picture conversion writes an export frame's YUV in the range
        // its record names (full for the full-range names, else video
        // range), so the tag says what the pixels are.
        if (in.kind == int(PixelLayout::Yuv420P))
            in.range = Known(kKnownRanges, info->colorRange);
    }
    // The picture's own size: the bytes written are the picture's, and a
    // stream may change size midway.
    if (frame.width > 0 && frame.height > 0) {
        in.width = frame.width;
        in.height = frame.height;
    } else if (frame.streamInfo) {
        in.width = frame.streamInfo->width;
        in.height = frame.streamInfo->height;
    }
    return in;
}

// The fitting of a movie's sound to its pictures, one span per clip of the
// range; null for a sound file (real time) or without a frame rate.
std::unique_ptr<ExportAudioFitter> MakeAudioFitter(const Timeline* timeline,
                                                   const ExportProperties& properties,
                                                   int startFrame, int endFrame)
{
    const bool withPictures = !properties.noVideo || properties.videoCaptured;
    if (!withPictures)
        return nullptr;
    std::vector<ExportAudioFitter::Span> spans = ExportAudioFitter::PlanSpans(
        timeline->GetClipFrameCounts(), [timeline](int frame) { return timeline->FrameToTime(frame); },
        startFrame, endFrame, properties.frameRateNum, properties.frameRateDen);
    if (spans.empty())
        return nullptr;
    return std::make_unique<ExportAudioFitter>(std::move(spans));
}

} // namespace

void ExportManager::Initialize(int newMode, Timeline* exportTimeline, ExportProperties* exportProperties)
{
    mode = newMode;
    timeline = exportTimeline;
    properties = exportProperties;
    timeline->SetCacheSize(kExportCacheMb);
    if (properties->ignoreRange)
        timeline->SetPlaybackRange(0, timeline->GetEndFrame());
    rangeDurationUs = timeline->GetPlaybackRangeEndTime() - timeline->GetPlaybackRangeStartTime();
    rangeStartFrame = timeline->GetPlaybackRangeStartFrame();
    rangeEndFrame = timeline->GetPlaybackRangeEndFrame();
    if (rangeEndFrame < 0)
        rangeEndFrame = timeline->GetEndFrame();
    currentFrame = rangeStartFrame;
    timeline->SetPlaybackFrame(currentFrame);
    if (mode != VideoMode)
        return;
    properties->segmentFiles.clear();
    SetOutputSize();
}

void ExportManager::SetOutputSize()
{
    outputWidth = properties->width;
    outputHeight = properties->height;
    if (!properties->isImageSequence) {
        // x264 refuses odd sizes in 4:2:0.
        outputWidth = EvenSize(properties->width);
        outputHeight = EvenSize(properties->height);
        if (outputWidth != properties->width || outputHeight != properties->height)
            LogGeneralMsg(QStringLiteral("[WARNING] Output size %1x%2 is not even: the movie is "
                                         "%3x%4")
                              .arg(properties->width)
                              .arg(properties->height)
                              .arg(outputWidth)
                              .arg(outputHeight),
                          false);
    }
    scaleText = QStringLiteral("%1:%2").arg(outputWidth).arg(outputHeight);
}

// ---- audio ---------------------------------------------------------------------------------

void ExportManager::ExportAudio(Timeline* exportTimeline, ExportProperties* exportProperties)
{
    Initialize(AudioMode, exportTimeline, exportProperties);
    const std::unique_ptr<ExportAudioFitter> fitter =
        MakeAudioFitter(timeline, *properties, rangeStartFrame, rangeEndFrame);
    audioFitter = fitter.get();
    decodeManager = new DecodeManager(this);
    connect(decodeManager, &DecodeManager::ProcessAudioOutput, this, &ExportManager::WriteAudioData);
    if (!IsStopped())
        decodeManager->StartDecoding(timeline, DecodeManager::AudioDecode, true);
    audioFitter = nullptr;
    decodeManager->DeleteDecoders();
    timeline->ClearAudioCache(true);
    CloseAudioEncoder();
    if (properties->videoCaptured)
        MergeAudioVideo();
    else if (properties->noVideo)
        ConvertToWav();
}

void ExportManager::WriteAudioData()
{
    if (!decodeManager || !decodeManager->IsRunning())
        return;
    if (!encoderRunning) {
        if (process->state() != QProcess::NotRunning || IsStopped()) {
            decodeManager->Stop();
            return;
        }
        audioReadStarted = false;
        StartAudioEncoder();
        if (IsStopped()) {
            decodeManager->Stop();
            return;
        }
        totalBytes = remainingBytes = AudioRangeBytes();
        chunkBytes = int(TimeToAudioBytes(kAudioChunkUs));
        bytesSinceStep = 0;
    }
    if (!audioReadStarted) {
        if (IsStopped()) {
            decodeManager->Stop();
            return;
        }
        if (!timeline->IsAudioCachedAtPlaybackTime())
            return;
        timeline->StartAudioRead(audioBuffer, -1);
        audioReadStarted = true;
    }
    // The range's sound as the timeline plays it: written as it is, or, for
    // a movie, handed to the fitter, whose fitted sound is written once the
    // last piece is taken.
    const int64_t timelineRead = audioFitter
                                     ? audioFitter->GetInputBytes() - audioFitter->GetRemainingInputBytes()
                                     : totalBytes - remainingBytes;
    const int64_t wanted = !audioFitter                          ? remainingBytes
                           : audioFitter->GetQueuedBytes() > 0 ? 0
                                                               : audioFitter->GetRemainingInputBytes();
    const int64_t n = std::min<int64_t>(wanted, chunkBytes);
    if (n > 0) {
        timeline->ReadAudio(audioBuffer, n, true);
        // Silence to the end of the range: once the cache holds the
        // timeline's audio to its end, or once all of the range's own audio
        // is read (the rest lies past the timeline's end, where nothing is
        // ever cached).
        const bool timelineAudioRead = timelineRead >= TimeToAudioBytes(rangeDurationUs);
        if (audioBuffer.isEmpty()
            && (timelineAudioRead || timeline->GetCachedAudioEndTime() >= timeline->GetEndTime()))
            audioBuffer.append(qsizetype(n), '\0');
    }
    // The decode position follows the timeline's sound read.
    bytesSinceStep += int(audioBuffer.size());
    if (audioFitter) {
        // An empty piece completes spans that take no sound.
        if (!audioBuffer.isEmpty() || (n == 0 && !audioFitter->IsInputComplete()))
            audioFitter->AddInput(audioBuffer);
        for (const QString& warning : audioFitter->TakeWarnings())
            LogGeneralMsg(warning, false);
        audioBuffer.clear();
        audioFitter->TakeOutput(&audioBuffer, chunkBytes);
    }
    if (!audioBuffer.isEmpty()) {
        if (!WriteToEncoder(audioBuffer.constData(), audioBuffer.size(),
                            QStringLiteral("Timeout writing audio stream"))) {
            audioBuffer.clear();
            decodeManager->Stop();
            return;
        }
        remainingBytes -= audioBuffer.size();
        audioBuffer.clear();
        properties->audioProgress =
            totalBytes > 0 ? float(double(totalBytes - remainingBytes) / double(totalBytes) * 100.0)
                           : 100.0f;
    }
    if (bytesSinceStep >= 2 * chunkBytes) {
        bytesSinceStep -= 2 * chunkBytes;
        timeline->SetPlaybackTime(timeline->GetPlaybackTime() + kDecodeStepUs);
    }
    if (remainingBytes > 0 && !IsStopped())
        return;
    if (totalBytes <= 0)
        properties->audioProgress = 100.0f;
    decodeManager->Stop();
}

int64_t ExportManager::AudioRangeBytes() const
{
    // A movie's sound lasts as long as its pictures: the fitter gives out
    // each clip's sound for as long as the clip's pictures last.
    if (audioFitter)
        return audioFitter->GetOutputBytes();
    return TimeToAudioBytes(rangeDurationUs);
}

// ---- video ---------------------------------------------------------------------------------

void ExportManager::ExportVideo(Timeline* exportTimeline, ExportProperties* exportProperties)
{
    Initialize(VideoMode, exportTimeline, exportProperties);

    exportWorker = new ExportWorker(timeline);
    connect(this, &ExportManager::VideoDecodingReadyWait, exportWorker, &ExportWorker::StartVideoDecoding);
    connect(this, &ExportManager::VideoExportEnded, exportWorker, &ExportWorker::EndDecoding);
    connect(exportWorker->GetDecodeManager(), &DecodeManager::VideoFrameChanged, this,
            &ExportManager::WriteVideoFrame);

    auto* thread = new QThread;
    decodeThread = thread;
    // Both go once the thread has ended, never while it runs.
    connect(thread, &QThread::finished, exportWorker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Decoding that ends by itself before the range is written ends the wait.
    connect(thread, &QThread::finished, this, [this] {
        if (!waitingForVideo)
            return;
        if (!IsStopped())
            Fail(QStringLiteral("Video decoding ended before the export range was written"));
        EndVideoDecoding();
    });
    exportWorker->moveToThread(thread);
    thread->start(QThread::InheritPriority);

    waitingForVideo = true;
    emit VideoDecodingReadyWait();
    if (IsStopped())
        EndVideoDecoding();
    // Pictures arrive as queued calls. The wait sleeps until an event comes;
    // the timer wakes it to notice a cancel even when no picture comes.
    QTimer cancelCheck;
    cancelCheck.setInterval(kCancelCheckMs);
    connect(&cancelCheck, &QTimer::timeout, this, [this] {
        if (waitingForVideo && properties->cancelled)
            EndVideoDecoding();
    });
    cancelCheck.start();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
    while (waitingForVideo)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    cancelCheck.stop();

    CloseVideoEncoder();
    if (properties->isImageSequence || IsStopped())
        return;
    FinalizeVideoSegments();
    if (IsStopped())
        return;
    if (properties->excludeAudio) {
        MoveVideoToOutput();
        return;
    }
    // The merge reads the audio task's file: wait until that task has ended.
    while (properties->audioTaskRunning && !properties->cancelled)
        QThread::msleep(kAudioWaitPollMs);
    MergeAudioVideo();
}

void ExportManager::WriteVideoFrame(VideoFramePtr videoFrame)
{
    if (!waitingForVideo)
        return;
    if (!videoFrame) {
        if (IsStopped())
            EndVideoDecoding();
        return;
    }
    if (currentFrame < rangeEndFrame)
        timeline->SetPlaybackFrame(currentFrame + 1);

    if (videoFrame->isEmpty) {
        if (!encoderRunning) {
            Fail(QStringLiteral("Unknown input properties. First image in sequence is missing."));
            EndVideoDecoding();
            return;
        }
        WriteBlankFrame();
    } else {
        const InputProperties in = ReadInputProperties(*videoFrame);
        if (in.kind < 0 || in.kind > int(PixelLayout::Yuv420P) || !videoFrame->contiguousData) {
            Fail(QStringLiteral("Unsupported picture layout for export: %1").arg(in.kind));
            EndVideoDecoding();
            return;
        }
        const bool changed = in.width != inputWidth || in.height != inputHeight
                             || in.rotation != inputRotation || in.linear != inputIsLinear
                             || in.kind != inputKind || in.primaries != inputPrimaries
                             || in.transfer != inputTransfer || in.colorSpace != inputColorSpace
                             || in.range != inputRange;
        if (!encoderRunning || changed) {
            if (encoderRunning) {
                CloseVideoEncoder();
                if (IsStopped()) {
                    EndVideoDecoding();
                    return;
                }
            }
            inputWidth = in.width;
            inputHeight = in.height;
            inputRotation = in.rotation;
            inputIsLinear = in.linear;
            inputKind = in.kind;
            inputPrimaries = in.primaries;
            inputTransfer = in.transfer;
            inputColorSpace = in.colorSpace;
            inputRange = in.range;
            if (inputKind == int(PixelLayout::Yuv420P)) {
                bytesPerPixel = 1;
                inputPixelFormat = QStringLiteral("yuv420p");
            } else if (inputKind == int(PixelLayout::Rgba)) {
                bytesPerPixel = 4;
                inputPixelFormat = QStringLiteral("rgba");
            } else {
                bytesPerPixel = 3;
                inputPixelFormat = QStringLiteral("rgb24");
            }
            blankFrame.clear();
            startNumber = currentFrame - (properties->frameNumbering == 2 ? 0 : rangeStartFrame)
                          + properties->frameNumberOffset;
            StartVideoEncoder(in.linear, in.sampleAspectRatio);
            if (IsStopped()) {
                EndVideoDecoding();
                return;
            }
        }
        WriteToEncoder(reinterpret_cast<const char*>(videoFrame->contiguousData),
                       videoFrame->GetGeometry().TotalBytes(),
                       QStringLiteral("Timeout writing video stream"));
    }

    properties->captureProgress =
        rangeEndFrame > rangeStartFrame
            ? float(currentFrame - rangeStartFrame) / float(rangeEndFrame - rangeStartFrame) * 100.0f
            : 100.0f;
    if (currentFrame < rangeEndFrame && !IsStopped()) {
        ++currentFrame;
        return;
    }
    EndVideoDecoding();
}

void ExportManager::WriteBlankFrame()
{
    // Black in the running input's own packed layout: the exact byte count
    // of one picture (chroma of odd sizes rounded up, as the decoder packs).
    if (blankFrame.isEmpty()) {
        const PlaneGeometry g = MakePlaneGeometry(inputKind, inputWidth, inputHeight, true);
        blankFrame = QByteArray(qsizetype(g.TotalBytes()), '\0');
        if (inputKind == int(PixelLayout::Yuv420P) && g.planeCount == 3) {
            const qsizetype luma = qsizetype(g.lineSizes[0]) * g.rows[0];
            std::fill(blankFrame.begin() + luma, blankFrame.end(), char(128));
        }
    }
    WriteToEncoder(blankFrame.constData(), blankFrame.size(), QStringLiteral("Timeout writing video stream"));
}

void ExportManager::EndVideoDecoding()
{
    if (exportWorker) {
        // The worker stops its loop on its own thread; it and the thread are
        // deleted once the thread has finished, so the worker is not touched
        // from here.
        emit VideoExportEnded();
        exportWorker = nullptr;
        // The export copy it decodes dies with this task: wait until the
        // decoding thread has ended.
        if (QThread* thread = decodeThread.data()) {
            bool warned = false;
            while (!thread->wait(kDecodeStopWaitMs)) {
                if (!warned) {
                    warned = true;
                    LogGeneralMsg(QStringLiteral("[WARNING] Video decoding is slow to stop... waiting"),
                                  false);
                }
            }
        }
        decodeThread = nullptr;
    }
    waitingForVideo = false;
}
