// VideoDecoder, seeking: the seek by time, its fallbacks for a damaged
// index, seeks again from further back (index-less files, chunks that lost a
// picture) and the seek that starts each backward chunk.
#include "media/VideoDecoder.h"

#include "app/Logger.h"
#include "media/MediaInput.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecodeWorker.h"
#include "media/VideoDecoderLimits.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace videodecoder;

// The next backward chunk, for the frame at time. Every picture of an
// intra-only codec is a key frame, so its chunk would hold only the few
// pictures of kBackwardSeekUs, each chunk decoding its boundary picture once
// more and seeking again: it goes back a whole convert window instead.
bool VideoDecoder::SeekBackwardFrom(int64_t time)
{
    retryBack = 0;
    int64_t back = kBackwardSeekUs;
    if (streamInfo && streamInfo->frameDuration > 0.0 && CanSliceThread(videoCodec))
        back = std::max(back, static_cast<int64_t>((backwardChunkFrames - 4.0) * streamInfo->frameDuration));
    if (!SeekTo(time - back - landingSlack))
        return false;
    seekTarget = time;
    return true;
}

// The first pictures after a forward seek: one starting after the wanted time
// (or the end with none) means the seek landed too late, unless it went to
// the start. Checked once per seek.
bool VideoDecoder::SeekLandedLate(const VideoDecodeTask& task)
{
    if (!checkSeekLanding || decodingFromStart)
        return false;
    const bool ended = std::any_of(task.frames.begin(), task.frames.end(),
                                   [](const VideoFramePtr& f) { return !f; });
    if (firstPictureTime == kMaxTime && !ended)
        return false; // no picture yet
    if (firstPictureTime != kMaxTime && firstPictureTime <= seekWanted) {
        checkSeekLanding = false;
        return false;
    }
    return true;
}

// Seeks again further back than the last seek, twice as far each time,
// keeping the target: the chunk or forward run it serves stays the same.
bool VideoDecoder::SeekFurtherBack()
{
    const int64_t keepTarget = seekTarget;
    int64_t from = seekPosition;
    if (seekTarget == kMaxTime) {
        const int64_t end = streamInfo ? streamInfo->streamEndTime.load() : -1;
        from = end > 0 ? end : (source ? std::max<int64_t>(source->GetDuration(), 0) : 0);
    }
    const double frameDuration = streamInfo && streamInfo->frameDuration > 0.0 ? streamInfo->frameDuration : 0.0;
    const int64_t step = std::max<int64_t>(kBackwardSeekUs, int64_t(24.0 * frameDuration));
    const int64_t back = retryBack == 0 ? step : std::min<int64_t>(retryBack * 2, kMaxTime / 4);
    // SeekTo itself seeks two frames early; undo that so the step is exact.
    const int64_t time = from - back + int64_t(2.0 * frameDuration);
    if (!SeekTo(std::max<int64_t>(time, 0)))
        return false;
    retryBack = back;
    seekTarget = keepTarget;
    return true;
}

void VideoDecoder::Seek(int64_t time)
{
    retryBack = 0;
    lastEmittedTime = kMinTime;
    resumeAfter = kMinTime;
    seekWanted = time;
    checkSeekLanding = forward && time > 0 && time != kMaxTime;
    reseekPending = false;
    SeekTo(time);
}

bool VideoDecoder::SeekTo(int64_t time)
{
    pendingFrames.clear();
    aheadFrames.clear();
    ++feedChunk;
    gatherChunk = outputChunk = seekChunk = feedChunk;
    gatherComplete = false;
    previousPictureTime = kMinTime;
    outputNewest = kMinTime;
    chunkOldest = kMaxTime;
    chunkKeyIsIdr = false;
    chunkEndPacketId = -1;
    chunkKeyTime = -1.0;
    chunkKeyPictureTime = kMaxTime;
    chunkPackets = 0;
    chunkPictures = 0;
    nextPacketId = 0;
    nextEmitPacketId = 0;
    if (!formatContext || !streamInfo)
        return false;

    const double frameDuration = streamInfo->frameDuration > 0.0 ? streamInfo->frameDuration : 0.0;
    const double early = double(time) - 2.0 * frameDuration;
    const int64_t target = early <= 0.0 ? 0 : static_cast<int64_t>(std::min(early, 9.2e18));
    bool fromStart = false;
    int rc = SeekInput(time, target);
    if (rc < 0)
        rc = SeekFallback(time, target, rc, &fromStart);
    if (rc < 0) {
        Logger::Error(QStringLiteral("Video Seek Failed: nothing to decode near %1 s of %2")
                          .arg(time == kMaxTime ? -1.0 : double(time) / 1e6)
                          .arg(source ? source->GetFileName() : QString()),
                      rc);
        return false;
    }
    avcodec_flush_buffers(videoCodecContext.get());
    newestPacketPts = AV_NOPTS_VALUE;
    newestPacketDuration = 0;
    // Forwards, frames from two frame durations early on are wanted.
    // Backwards, the chunk ends at the wanted time itself: the frames between
    // the early seek point and it must not be skipped.
    if (time == kMaxTime)
        seekTarget = kMaxTime;
    else
        seekTarget = forward ? target : std::max<int64_t>(time, 0);
    decodingFromStart = target <= 0 || fromStart;
    seekPosition = decodingFromStart ? 0 : target;
    firstPictureTime = kMaxTime;
    return true;
}

// The seek by time: to the key frame at or before the target, the stream's
// start, or its last key frame (time: the largest int64; backwards on an
// intra-only stream, the key frame a convert window before the end).
int VideoDecoder::SeekInput(int64_t time, int64_t target)
{
    AVFormatContext* fc = formatContext.get();
    const int avStream = streamInfo->streamIndex;
    if (target <= 0) {
        // By the open stream, not libavformat's default stream: in a file
        // without an index (MPEG-TS) that may become an audio stream once a
        // few packets were read, and its first packet can lie after the
        // first key frame of the video.
        int rc = av_seek_frame(fc, avStream, 0, AVSEEK_FLAG_BACKWARD);
        if (rc >= 0)
            return rc;
        // A container with times whose seek fails (a WebM without cues, cut
        // short) may have left its reader anywhere, even past the end: it
        // reads from its first byte again when opened anew.
        if (!(fc->iformat->flags & AVFMT_NOTIMESTAMPS) && ReopenInput())
            return 0;
        // Streams without timestamps (raw H.264, ...) cannot seek by time;
        // their start is byte 0.
        if (formatContext && !(formatContext->iformat->flags & AVFMT_NO_BYTE_SEEK))
            rc = avformat_seek_file(formatContext.get(), -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
        return rc;
    }
    if (time == kMaxTime) {
        // Backwards from the end, an intra-only stream's last key frame is its
        // last picture: a chunk of one, after which the codec's frame threads
        // would fill again for the next. It starts a convert window back.
        const int64_t end = streamInfo->streamEndTime.load();
        if (forward || !intraOnly || streamInfo->frameDuration <= 0.0 || end <= 0)
            return av_seek_frame(fc, avStream, kMaxTime, AVSEEK_FLAG_BACKWARD);
        target = end - static_cast<int64_t>(backwardChunkFrames * streamInfo->frameDuration);
        if (target <= 0)
            return av_seek_frame(fc, avStream, kMaxTime, AVSEEK_FLAG_BACKWARD);
    }
    const int64_t start = std::max<int64_t>(streamInfo->startTime, 0);
    const int64_t t = target > kMaxTime - start ? kMaxTime : target + start;
    int64_t ts = av_rescale_q(t, AVRational{1, 1000000}, fc->streams[avStream]->time_base);
    if (ts > 0)
        --ts;
    return avformat_seek_file(fc, avStream, std::numeric_limits<int64_t>::min(), ts, ts, 0);
}

// A damaged index (a key-frame table that names the wrong packets, or
// none) makes the seek by time fail. Then, in turn: any packet at or before
// the target (the codec finds its own way in, from its next key frame; a
// landing after the wanted time seeks further back, down to the start), a
// seek by bytes in proportion to the time, and reading the input again from
// its start when the target lies within kFromStartSpanUs (*fromStart set).
// Returns a negative code when none works.
int VideoDecoder::SeekFallback(int64_t time, int64_t target, int failure, bool* fromStart)
{
    AVFormatContext* fc = formatContext.get();
    const int avStream = streamInfo->streamIndex;
    AVStream* stream = fc->streams[avStream];
    if (!seekFallbackReported) {
        seekFallbackReported = true;
        Logger::Warning(QStringLiteral("Video Seek Failed (%1) in %2: the index looks damaged, reading on without it")
                            .arg(failure)
                            .arg(source ? source->GetFileName() : QString()));
    }

    int rc = -1;
    if (time != kMaxTime) {
        const int64_t start = std::max<int64_t>(streamInfo->startTime, 0);
        int64_t ts = target <= 0 ? std::numeric_limits<int64_t>::min()
                                 : av_rescale_q(target + start, AVRational{1, 1000000}, stream->time_base);
        if (target <= 0 && stream->start_time != AV_NOPTS_VALUE)
            ts = stream->start_time;
        rc = av_seek_frame(fc, avStream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (rc >= 0)
            return rc;
    }

    const int64_t duration = source ? source->GetDuration() : -1;
    const int64_t size = fc->pb ? avio_size(fc->pb) : -1;
    if (!(fc->iformat->flags & AVFMT_NO_BYTE_SEEK) && size > 0 && duration > 0 && target > 0) {
        const double share = time == kMaxTime ? 0.9 : std::min(double(target) / double(duration), 1.0);
        const auto pos = int64_t(share * double(size));
        rc = avformat_seek_file(fc, -1, 0, pos, pos, AVSEEK_FLAG_BYTE);
        if (rc >= 0)
            return rc;
    }

    const int64_t span = time == kMaxTime ? duration : target;
    if (span >= 0 && span <= kFromStartSpanUs && ReopenInput()) {
        *fromStart = true;
        return 0;
    }
    return rc < 0 ? rc : -1;
}

// Opens the input again: reading starts at its first byte, whatever state a
// failed seek left the reader in. The codec stays open.
bool VideoDecoder::ReopenInput()
{
    const int fileIndex = inputFileIndex;
    if (!source || fileIndex < 0 || !OpenInput(fileIndex))
        return false;
    if (formatContext->nb_streams == 0)
        FindMediaStreamInfo(formatContext.get());
    return streamInfo && streamInfo->streamIndex < int(formatContext->nb_streams);
}
