// The decode loop: start and stop, the decode track, clip selection, seeks and
// restarts, event processing and the hand-out of pictures. The per-clip decode
// passes and the caching of decoded frames are in DecodeManagerClips.cpp.

#include "engine/DecodeManager.h"

#include "app/Logger.h"
#include "engine/EngineTypes.h"
#include "media/AudioDecoder.h"
#include "media/AudioFrame.h"
#include "timeline/CacheManager.h"
#include "timeline/Clip.h"
#include "media/ImageSequenceDecoder.h"
#include "media/Source.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "media/VideoDecoder.h"
#include "media/VideoFrame.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace {

// The longest the loop goes without processing its thread's events.
constexpr qint64 kEventIntervalMs = 40;
// Sleep of an idle video loop, and of its clip loop while the cache is full.
constexpr int kVideoIdleSleepMs = 10;

} // namespace

DecodeManager::DecodeManager(QObject* parent) : QObject(parent) {}

DecodeManager::~DecodeManager()
{
    DeleteDecoders();
    DeleteRetiredTracks();
    frameLookup.clear();
    lastEmittedFrame.reset();
}

// ---- start, stop, decoders ---------------------------------------------------------

void DecodeManager::StartDecoding(Timeline* decodedTimeline, int type, bool isExport)
{
    if (!decodedTimeline || (type != AudioDecode && type != VideoDecode)) {
        Logger::Error("Start decoding failed: Invalid timeline or decode type.");
        return;
    }
    timeline = decodedTimeline;
    decodeType = type;
    exportMode = isExport;
    running.store(true, std::memory_order_release);
    ResetDecodeTrack();
    eventTimer.start();
    DecodeLoop();
    // Nothing of the timeline outlives the task: the track copies' clips are
    // tied to the timeline's sources, which the GUI thread may delete once
    // the task has ended.
    RetireDecodeTrack();
    DeleteRetiredTracks();
    lastEmittedFrame.reset();
    timeline = nullptr;
    decodeType = NoDecode;
}

void DecodeManager::Stop()
{
    running.store(false, std::memory_order_release);
    clipActive.store(false, std::memory_order_release);
    // A backward video step running below us (we are inside its event
    // processing) ends at once. From another thread the loop aborts it
    // itself when it next processes events: the decoder is not ours to touch.
    if (QThread::currentThread() == thread() && videoDecoder)
        videoDecoder->AbortDecode();
}

void DecodeManager::DeleteDecoders()
{
    if (audioDecoder) {
        audioDecoder->Close();
        delete audioDecoder;
        audioDecoder = nullptr;
    }
    if (videoDecoder) {
        videoDecoder->Close();
        videoDecoder->Shutdown();
        delete videoDecoder;
        videoDecoder = nullptr;
    }
    if (imageSequenceDecoder) {
        imageSequenceDecoder->Shutdown();
        delete imageSequenceDecoder;
        imageSequenceDecoder = nullptr;
    }
}

// ---- decode track ----------------------------------------------------------------------

void DecodeManager::RetireDecodeTrack()
{
    if (!decodeTrack)
        return;
    // A clip pass below us may still hold one of its clips: it is deleted
    // between passes.
    decodeTrack->setParent(nullptr);
    retiredTracks.emplace_back(decodeTrack);
    decodeTrack = nullptr;
    currentClip = nullptr;
}

void DecodeManager::DeleteRetiredTracks()
{
    retiredTracks.clear();
}

void DecodeManager::ResetDecodeTrack()
{
    if (!timeline)
        return;
    RetireDecodeTrack();
    alignedDuration = -1;
    // The copies are made here, on the decode thread, so their clips (and
    // the layouts their sources' signals redo) belong to this thread alone.
    if (IsVideo()) {
        timeline->ClearVideoCache(false);
        lastEmittedFrame.reset();
        lastEmittedFrameNumber = -1;
        if (const std::shared_ptr<Track> track = timeline->GetVideoDecodeTrack())
            decodeTrack = Track::CreateCopy(track.get());
        if (!decodeTrack || !decodeTrack->HasVideo())
            emit VideoFrameChanged(nullptr, nullptr, nullptr);
    } else {
        timeline->ClearAudioCache(false);
        const std::shared_ptr<Track> own = timeline->GetAudioDecodeTrack();
        // The override as the GUI thread took it with the decode tracks: its
        // track and playback range, never the override timeline itself.
        const Timeline::AudioOverrideDecode audioOverride = timeline->GetAudioOverrideDecode();
        if (audioOverride.track && audioOverride.track->HasAudio()) {
            // The override's playback range plays from time 0, padded with an
            // empty clip to this timeline's end.
            const int64_t endTime = own ? own->GetEndTime() : 0;
            decodeTrack = Track::CreateCopy(audioOverride.track.get());
            decodeTrack->AlignToRange(audioOverride.rangeStartTime, audioOverride.rangeEndTime,
                                      endTime);
            alignedDuration = endTime + 1;
        } else if (own) {
            decodeTrack = Track::CreateCopy(own.get());
        }
    }
    if (decodeTrack)
        decodeTrack->setParent(this);
    SeekToPlaybackTime(true);
}

int64_t DecodeManager::DecodeDuration() const
{
    if (alignedDuration >= 0)
        return alignedDuration;
    return decodeTrack ? decodeTrack->GetDuration() : 0;
}

// ---- the loop ----------------------------------------------------------------------------

void DecodeManager::DecodeLoop()
{
    while (IsRunning()) {
        if (currentClip)
            RunClipPass(currentClip);
        if (!IsRunning())
            break;
        DeleteRetiredTracks();
        if (restartRequested) {
            Restart();
            if (currentClip)
                continue;
        } else if (currentClip) {
            SelectClip(-1); // the next clip in the decode direction
            if (currentClip)
                continue;
        }
        // Idle until a request selects a clip (or the direction turns).
        while (IsRunning() && !currentClip) {
            if (timeline && forward != timeline->IsDecodingForward()) {
                SelectClip(-1);
                if (currentClip)
                    break;
            }
            if (IsVideo())
                WaitForNextPicture(); // every clip may be cached while playing
            else
                IdleSleep();
            ProcessEvents();
        }
    }
}

void DecodeManager::SelectClip(int64_t time)
{
    if (time < 0 && IsTargetPending())
        time = targetTime;
    // A seek is always approached forwards.
    forward = timeline->IsDecodingForward() || IsTargetPending();
    if (time < 0) {
        const CacheSpan span = CurrentSpan();
        // With nothing cached there is no edge to continue from: decode at
        // the playhead rather than from the timeline's start.
        if (span.count == 0)
            time = timeline->GetPlaybackTime();
        else
            time = forward ? span.end + 1 : span.start - 1;
    }
    currentClip = nullptr;
    if (time < 0 || !decodeTrack || time >= DecodeDuration())
        return;
    currentClip = decodeTrack->GetClipAtTime(time);
    if (currentClip && currentClip->GetType() != ClipType::Empty)
        seekTime = std::min(currentClip->GetCutInTime() + (time - currentClip->GetStartTime()),
                            currentClip->GetCutOutTime());
}

DecodeManager::CacheSpan DecodeManager::CurrentSpan() const
{
    CacheSpan span;
    if (!timeline)
        return span;
    if (IsVideo()) {
        span.count = timeline->GetCache()->GetVideoFrameCount();
        span.start = timeline->GetCachedVideoFrameStartTime();
        span.end = timeline->GetCachedVideoFrameEndTime();
    } else {
        span.count = timeline->GetCachedAudioFrameCount();
        span.start = timeline->GetCachedAudioStartTime();
        span.end = timeline->GetCachedAudioEndTime();
    }
    return span;
}

// ---- seeks and restarts -------------------------------------------------------------------

void DecodeManager::SeekToPlaybackTime(bool force)
{
    if (!timeline)
        return;
    const int64_t t = timeline->GetPlaybackTime();
    if (targetTime == t && !force)
        return;
    if (IsVideo() && IsTargetPending()) {
        // While a seek is under way, show how far it got.
        std::shared_ptr<VideoFrame> picture;
        if (targetTime < t) {
            picture = timeline->GetLastCachedVideoFrame();
        } else {
            picture = timeline->GetFirstCachedVideoFrame();
            // What is being decoded already starts before the new time.
            if (picture && picture->frameStartTime < t)
                return;
        }
        if (picture) {
            emit VideoFrameChanged(picture, nullptr, nullptr);
            // The viewer now shows this picture: the hand-out must replace it
            // even when the time comes back to the picture handed out before.
            lastEmittedFrame.reset();
        }
    }
    targetTime = t;
    picturePacer.Reset();
    Restart();
}

void DecodeManager::Restart()
{
    if (!timeline)
        return;
    if (!decodeTrack) {
        Logger::Error("Decode manager failed to get track for decoding");
        return;
    }
    ++restartCount;
    const int64_t t = timeline->GetPlaybackTime();
    if (clipActive.load(std::memory_order_acquire)) {
        if (currentClip && decodeTrack->GetClipAtTime(t) == currentClip) {
            // The running clip loop re-seeks its decoder.
            seekTime = t - currentClip->GetStartTime() + currentClip->GetCutInTime();
            seekWithinClip = true;
        } else {
            // The clip loop ends and the main loop starts over.
            currentClip = nullptr;
            clipActive.store(false, std::memory_order_release);
            restartRequested = true;
        }
        return;
    }
    restartRequested = false;
    if (IsVideo())
        timeline->ClearVideoCache(false);
    else
        timeline->ClearAudioCache(false);
    SelectClip(t);
}

// ---- events and hand-out ---------------------------------------------------------------------

void DecodeManager::ProcessEvents()
{
    if (!IsRunning()) {
        // Stopped from another thread while a backward step runs below us.
        if (videoDecoder)
            videoDecoder->AbortDecode();
        return;
    }
    bool handedOut = false;
    if (decodeType == AudioDecode) {
        timeline->ReleaseDeferredAudioFrames();
        emit ProcessAudioOutput();
    } else if (decodeType == VideoDecode) {
        timeline->ReleaseDeferredVideoFrames();
        handedOut = HandOutVideoFrame();
    }
    if (handedOut || eventTimer.elapsed() > kEventIntervalMs)
        PumpEvents();
}

bool DecodeManager::HandOutVideoFrame()
{
    if (timeline->IsPlaybackTimePastEnd()) {
        if (!lastEmittedFrame)
            return false;
        // One clearing hand-out, then nothing until the time comes back.
        lastEmittedFrame.reset();
        emit VideoFrameChanged(nullptr, nullptr, nullptr);
        return true;
    }
    if (!timeline->IsVideoCachedAtPlaybackTime())
        return false;
    const int64_t t = timeline->GetPlaybackTime();
    const int f = decodeTrack ? decodeTrack->TimeToFrame(t) : -1;
    if (lastEmittedFrame && t >= lastEmittedFrame->frameStartTime
        && t <= lastEmittedFrame->frameEndTime && f == lastEmittedFrameNumber)
        return false;
    timeline->FindCachedVideoFrames(t, frameLookup);
    lastEmittedFrame = frameLookup.value(0);
    bool handedOut = false;
    // Any picture is handed out, an empty one of a gap too: consumers that
    // wait for the next picture (an export) must not wait forever.
    if (lastEmittedFrame) {
        emit VideoFrameChanged(lastEmittedFrame, frameLookup.value(1), frameLookup.value(2));
        handedOut = true;
    }
    frameLookup.clear();
    lastEmittedFrameNumber = f;
    return handedOut;
}

void DecodeManager::PumpEvents()
{
    QCoreApplication::processEvents();
    eventTimer.restart();
}

void DecodeManager::SleepMs(int ms) const
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

void DecodeManager::IdleSleep() const
{
    SleepMs(IsVideo() ? kVideoIdleSleepMs : static_cast<int>(audioIdleSleepMs));
}

void DecodeManager::WaitForNextPicture()
{
    if (!timeline) {
        IdleSleep();
        return;
    }
    const int bias = timeline->GetDecodeBias();
    const bool playing = bias == int(DecodeBias::PlayForward) || bias == int(DecodeBias::PlayBackward);
    const int64_t nowUs = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
    const bool hasPicture = lastEmittedFrame != nullptr;
    const int64_t us = picturePacer.NextSleepUs(nowUs, timeline->GetPlaybackTime(), playing, hasPicture,
                                                hasPicture ? lastEmittedFrame->frameStartTime : 0,
                                                hasPicture ? int64_t(lastEmittedFrame->frameEndTime) : 0);
    QThread::usleep(static_cast<unsigned long>(us));
}
