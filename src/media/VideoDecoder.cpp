#include "media/VideoDecoder.h"

#include "app/FrameTime.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "media/MediaInput.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecodeWorker.h"
#include "media/VideoDecoderLimits.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

using namespace videodecoder;

namespace {

// The output format and layout for a stream: 8-bit 4:2:0 for YUV on the
// OpenGL renderer (or the source's own chroma at 16 bits when asked), RGB
// otherwise. YUV with alpha is shown as RGBA on both renderers: the planar
// layouts have no alpha plane. Linear light reaches the OpenGL renderer as
// 16-bit RGB(A), which its shader encodes for display; the software
// renderer's pictures are encoded by the decoder and stay 8-bit.
struct OutputChoice
{
    AVPixelFormat format;
    PixelLayout layout;
};

OutputChoice ChooseOutput(const VideoStreamInfo& info, bool isExport)
{
    const bool yuvWithAlpha = info.isYuv && info.componentCount == 4;
    if (settings::hardwareRenderingEnabled.load() && info.isYuv && (!yuvWithAlpha || isExport)) {
        if (settings::useVideoSourceBitDepth.load() && !isExport) {
            if (info.isYuv422)
                return {AV_PIX_FMT_YUV422P16LE, PixelLayout::Yuv422P16};
            if (info.isYuv444)
                return {AV_PIX_FMT_YUV444P16LE, PixelLayout::Yuv444P16};
            if (info.isPq)
                return {AV_PIX_FMT_YUV420P16LE, PixelLayout::Yuv420P16};
        }
        return {AV_PIX_FMT_YUV420P, PixelLayout::Yuv420P};
    }
    if (settings::hardwareRenderingEnabled.load() && info.isLinear && !isExport) {
        if (info.componentCount == 4)
            return {AV_PIX_FMT_RGBA64LE, PixelLayout::Rgba64};
        return {AV_PIX_FMT_RGB48LE, PixelLayout::Rgb48};
    }
    if (info.componentCount == 4)
        return {AV_PIX_FMT_RGBA, PixelLayout::Rgba};
    return {AV_PIX_FMT_RGB24, PixelLayout::Rgb24};
}

} // namespace

VideoDecoder::VideoDecoder(bool isExport, QObject* parent)
    : AvDecoderBase(parent), isExport(isExport),
      backwardChunkBytes(int64_t(settings::cacheSize.load()) * 1000000 / 4)
{
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::UseInlineWorker()
{
    auto worker = std::make_unique<VideoDecodeWorker>(0, isExport);
    connect(worker.get(), &VideoDecodeWorker::PacketProcessingCompleted, this,
            &VideoDecoder::OnPacketProcessingCompleted);
    connect(worker.get(), &VideoDecodeWorker::DecodingCompleted, this,
            &VideoDecoder::OnDecodingTaskCompleted);
    connect(this, &VideoDecoder::DecodePacketRequested, worker.get(), &VideoDecodeWorker::Decode);
    idleWorkers.push_back(std::move(worker));
}

bool VideoDecoder::Open(Source* newSource, int fileIndex, int streamIndex)
{
    // Nothing of the previous file's decoding carries over.
    pendingFrames.clear();
    aheadFrames.clear();
    nextPacketId = 0;
    nextEmitPacketId = 0;
    packetPending = false;
    lastDecodedTime = 0;
    seekTarget = 0;
    seekPosition = 0;
    decodingFromStart = false;
    firstPictureTime = kMaxTime;
    seekWanted = 0;
    retryBack = 0;
    landingSlack = 0;
    checkSeekLanding = false;
    reseekPending = false;
    lastEmittedTime = kMinTime;
    resumeAfter = kMinTime;
    pictureThreadLimit = 0;
    seekFallbackReported = false;
    if (!AvDecoderBase::Open(newSource, fileIndex, streamIndex))
        return false;
    if (streamInfo && streamInfo->startTime.load() < 0)
        ScanStreamTimes();
    return true;
}

bool VideoDecoder::OpenStream(int fileIndex, int streamIndex)
{
    CloseVideoCodec();
    const int count = source ? source->GetVideoStreamCount() : 0;
    if (count == 0) {
        Logger::Error("Failed to open video stream. Media does not have any video streams.");
        return false;
    }
    if (streamIndex >= count) {
        Logger::Error("Failed to open video stream. Unknown stream specified.");
        return false;
    }
    // The records of other files are looked up in that file; a file probed
    // with fewer streams than file 0 has no record at this index.
    int avStreamIndex = -1;
    if (streamIndex >= 0) {
        const VideoStreamInfo* wanted = source->GetVideoStreamInfo(fileIndex, streamIndex);
        avStreamIndex = wanted ? wanted->streamIndex : -1;
    }
    const int opened = OpenVideoStream(avStreamIndex);
    if (opened < 0)
        return false;

    for (int i = 0; i < count; ++i) {
        VideoStreamInfo* info = source->GetVideoStreamInfoForWrite(fileIndex, i);
        if (info && info->streamIndex == opened) {
            streamInfo = info;
            break;
        }
    }
    if (!streamInfo) {
        CloseVideoCodec();
        Logger::Error(QStringLiteral("Failed to open video stream. Video info not found for stream: %1")
                          .arg(opened));
        return false;
    }
    ChooseOutputFormat();
    const AVStream* stream = formatContext->streams[opened];
    const AVRational tb = stream->time_base;
    streamTickUs = double(tb.num) / double(tb.den) * 1000000.0;
    // Backward chunks join in the codec for H.264 (from IDR pictures) and
    // for intra-only codecs. H.264 in an ISO file (avcC) prefixes each NAL
    // unit with its length; elsewhere start codes separate them.
    const AVCodecParameters* par = stream->codecpar;
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par->codec_id);
    intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    joinChunks = par->codec_id == AV_CODEC_ID_H264 || intraOnly;
    nalLengthSize = par->extradata_size >= 7 && par->extradata[0] == 1 ? (par->extradata[4] & 3) + 1 : 0;
    // An intra-only codec whose chunks join keeps its frame threads
    // backwards as well.
    if (!forward && preferSliceThreads == joinChunks) {
        preferSliceThreads = !joinChunks;
        ApplyThreading();
    }
    return true;
}

void VideoDecoder::CloseVideoCodec()
{
    streamInfo = nullptr;
    AvDecoderBase::CloseVideoCodec();
}

void VideoDecoder::ChooseOutputFormat()
{
    const OutputChoice choice = ChooseOutput(*streamInfo, isExport);
    outputPixelFormat = choice.format;
    pixelLayout = int(choice.layout);
    SizeBackwardChunks();
}

void VideoDecoder::SetBackwardChunkBytes(int64_t bytes)
{
    backwardChunkBytes = bytes;
    if (streamInfo)
        SizeBackwardChunks();
}

// A backward chunk decodes from a key frame up to its target and keeps the
// pictures of its convert window, so a GOP longer than the window is decoded
// from its key frame once per window. The window is as many pictures as
// backwardChunkBytes holds, at least the 24 a seek converts.
void VideoDecoder::SizeBackwardChunks()
{
    backwardChunkFrames = kSeekConvertFrames;
    const int64_t pictureBytes = av_image_get_buffer_size(AVPixelFormat(outputPixelFormat), streamInfo->width,
                                                          streamInfo->height, 1);
    if (pictureBytes > 0)
        backwardChunkFrames = std::max(kSeekConvertFrames, std::floor(double(backwardChunkBytes) / double(pictureBytes)));
}

void VideoDecoder::SetForward(bool isForward)
{
    if (forward == isForward)
        return;
    forward = isForward;
    preferSliceThreads = !forward && !joinChunks;
    // Inside a step (from event processing) the codec in use stays until the
    // step is over.
    if (busy)
        threadingChangePending = true;
    else
        ApplyThreading();
}

// Reopens an intra-only codec with the threading of the current direction.
// Its pictures need no codec state from before, and a seek follows anyway.
void VideoDecoder::ApplyThreading()
{
    threadingChangePending = false;
    if (!streamInfo || !CanSliceThread(videoCodec)
        || (videoCodecContext->active_thread_type == FF_THREAD_SLICE) == preferSliceThreads)
        return;
    VideoStreamInfo* info = streamInfo;
    AvDecoderBase::CloseVideoCodec();
    if (OpenVideoStream(info->streamIndex) < 0) {
        streamInfo = nullptr; // closed: the next steps report the end
        return;
    }
    streamInfo = info;
}

DecodeStatus VideoDecoder::DecodeNext()
{
    if (threadingChangePending)
        ApplyThreading();
    if (!formatContext || !streamInfo) {
        // Closed (or a failed open): nothing more comes in either direction.
        decodeStatus = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
        return decodeStatus;
    }
    busy = true;
    DecodeStatus status = forward ? DecodeForward() : DecodeBackward();
    busy = false;
    if (forward && pictureBudget->refused)
        status = RecoverFromRefusedPicture();
    return status;
}

// The codec refused a picture its frame threads could not all hold: it is
// opened again with as many threads as fit, and the stretch since the last
// seek is decoded again (forwards without emitting a frame twice).
DecodeStatus VideoDecoder::RecoverFromRefusedPicture()
{
    const int width = pictureBudget->width;
    const int height = pictureBudget->height;
    pictureBudget->refused = false;
    pictureThreadLimit = FrameThreadsForPicture(width, height, pictureBudget->format, 0);
    Logger::Warning(QStringLiteral("Pictures of %1x%2 in %3: decoding with %4 codec threads")
                        .arg(width)
                        .arg(height)
                        .arg(source ? source->GetFileName() : QString())
                        .arg(pictureThreadLimit));
    const DecodeStatus ended = forward ? DecodeStatus::EndReached : DecodeStatus::StartReached;
    VideoStreamInfo* info = streamInfo;
    AvDecoderBase::CloseVideoCodec();
    if (OpenVideoStream(info->streamIndex) < 0) {
        streamInfo = nullptr; // closed: the next steps report the end
        decodeStatus = ended;
        return decodeStatus;
    }
    streamInfo = info;
    const int64_t keepTarget = seekTarget;
    const double frameDuration = info->frameDuration > 0.0 ? info->frameDuration : 0.0;
    // SeekTo seeks two frames before its time: undo that to land where the
    // last seek did.
    const int64_t again = keepTarget == kMaxTime ? kMaxTime
                          : decodingFromStart    ? 0
                                                 : seekPosition + int64_t(2.0 * frameDuration);
    if (!SeekTo(again)) {
        decodeStatus = ended;
        return decodeStatus;
    }
    seekTarget = keepTarget;
    if (forward)
        resumeAfter = lastEmittedTime;
    decodeStatus = DecodeStatus::Ok;
    return decodeStatus;
}

void VideoDecoder::EmitForward(const VideoFramePtr& frame)
{
    if (frame) {
        if (resumeAfter != kMinTime && frame->startTime <= resumeAfter)
            return;
        lastEmittedTime = frame->startTime;
    }
    emit VideoFrameDecoded(frame);
}

// The stream's fixed decoding context, shared by decode steps and time scans.
void VideoDecoder::FillStreamContext(VideoDecodeTask* task) const
{
    task->streamInfo = streamInfo;
    task->codecContext = videoCodecContext.get();
    task->streamTickUs = streamTickUs;
    task->outputPixelFormat = outputPixelFormat;
    task->pixelLayout = pixelLayout;
}

void VideoDecoder::FillTask(VideoDecodeWorker& worker)
{
    VideoDecodeTask* task = worker.GetTask();
    FillStreamContext(task);
    task->isExr = source && source->IsExr();
    task->packetId = nextPacketId++;
    task->seekTarget = seekTarget;
    task->convertFrames = forward ? kSeekConvertFrames : backwardChunkFrames;
    task->convertUntil = forward || seekTarget == kMaxTime ? kMaxTime : seekTarget + 1;
    task->lastFrameTime = lastDecodedTime;
    task->newestPacketPts = newestPacketPts;
    task->newestPacketDuration = newestPacketDuration;
    task->pictureCount = picturesReceived;
    task->countFrom = chunkKeyPictureTime;
    task->countedPictures = chunkPictures;
    task->firstPictureTime = firstPictureTime;
    task->priorChunk = !forward && outputChunk < feedChunk;
    task->priorSeekTarget = priorTarget;
    task->priorConvertUntil = priorTarget + 1;
    task->previousTime = previousPictureTime;
    task->joinedAt = -1;
    taskPicturesBefore = picturesReceived;
}

DecodeStatus VideoDecoder::DecodeForward()
{
    if (idleWorkers.empty() || packetPending) {
        decodeStatus = DecodeStatus::Busy;
        return decodeStatus;
    }
    std::unique_ptr<VideoDecodeWorker> worker = std::move(idleWorkers.front());
    idleWorkers.pop_front();
    AVPacket* packet = worker->GetPacket();
    decodeStatus = DecodeStatus::Ok;
    for (;;) {
        if (av_read_frame(formatContext.get(), packet) < 0) {
            // The end-of-file marker: the worker drains the codec.
            av_packet_unref(packet);
            packet->stream_index = -1;
            decodeStatus = DecodeStatus::EndReached;
            break;
        }
        if (packet->stream_index == streamInfo->streamIndex)
            break;
        av_packet_unref(packet);
    }
    if (decodeStatus == DecodeStatus::Ok && !forward)
        CountChunkPacket(*packet);
    if (decodeStatus == DecodeStatus::Ok && EndsBackwardChunk(*packet)
        && !(CanJoinNextChunk() && JoinNextChunk(packet))) {
        // The rest of the chunk is in the codec: it is drained in place of
        // decoding pictures the chunk would drop.
        av_packet_unref(packet);
        packet->stream_index = -1;
        chunkEndPacketId = nextPacketId;
    }
    FillTask(*worker);
    const int id = worker->GetId();
    busyWorkers[id] = std::move(worker);
    packetPending = true;
    emit DecodePacketRequested(id);
    if (reseekPending) {
        // The seek landed after the wanted time: nothing was delivered, and
        // the next steps decode from further back.
        reseekPending = false;
        decodeStatus = SeekFurtherBack() ? DecodeStatus::Ok : DecodeStatus::EndReached;
    }
    return decodeStatus;
}

void VideoDecoder::OnPacketProcessingCompleted(int id)
{
    const auto it = busyWorkers.find(id);
    if (it != busyWorkers.end()) {
        lastDecodedTime = it->second->GetTask()->lastFrameTime;
        newestPacketPts = it->second->GetTask()->newestPacketPts;
        newestPacketDuration = it->second->GetTask()->newestPacketDuration;
        picturesReceived = it->second->GetTask()->pictureCount;
        chunkPictures = it->second->GetTask()->countedPictures;
        firstPictureTime = it->second->GetTask()->firstPictureTime;
    } else {
        Logger::Error(QStringLiteral("Failed to find video decoder worker on packet processing completed: %1")
                          .arg(id));
    }
    packetPending = false;
}

void VideoDecoder::OnDecodingTaskCompleted(int id)
{
    const auto it = busyWorkers.find(id);
    if (it == busyWorkers.end()) {
        Logger::Error(QStringLiteral("Failed to find video decoder worker on frame processing completed: %1")
                          .arg(id));
        return;
    }
    std::unique_ptr<VideoDecodeWorker> worker = std::move(it->second);
    busyWorkers.erase(it);
    VideoDecodeTask* task = worker->GetTask();
    // The packet is finished whatever happened to it, so the next step can
    // hand out the next one.
    packetPending = false;
    firstPictureTime = task->firstPictureTime;
    newestPacketPts = task->newestPacketPts;
    newestPacketDuration = task->newestPacketDuration;

    if (forward && SeekLandedLate(*task)) {
        task->frames.clear();
        idleWorkers.push_back(std::move(worker));
        reseekPending = true;
        return;
    }
    if (task->frames.empty()) {
        ++nextEmitPacketId;
    } else if (forward && task->packetId == nextEmitPacketId) {
        for (const VideoFramePtr& f : task->frames)
            EmitForward(f);
        ++nextEmitPacketId;
        while (!pendingFrames.empty() && pendingFrames.front().packetId == nextEmitPacketId) {
            const PendingFrame entry = std::move(pendingFrames.front());
            pendingFrames.pop_front();
            EmitForward(entry.frame);
            if (pendingFrames.empty() || pendingFrames.front().packetId != entry.packetId)
                ++nextEmitPacketId;
        }
    } else if (forward) {
        for (VideoFramePtr& f : task->frames)
            AddPending(pendingFrames, task->packetId, std::move(f));
    } else {
        RouteBackwardFrames(*task);
    }
    task->frames.clear();
    idleWorkers.push_back(std::move(worker));
}

void VideoDecoder::AddPending(std::deque<PendingFrame>& list, int packetId, VideoFramePtr frame)
{
    if (list.empty() || packetId < list.front().packetId) {
        list.push_front({packetId, std::move(frame)});
        return;
    }
    auto pos = list.end();
    while (pos != list.begin() && std::prev(pos)->packetId > packetId)
        --pos;
    list.insert(pos, {packetId, std::move(frame)});
}

void VideoDecoder::ScanStreamTimes()
{
    if (!source || source->IsImageSequence() || !streamInfo)
        return;
    VideoDecodeWorker scanner(-1, false);
    VideoDecodeTask* task = scanner.GetTask();
    FillStreamContext(task);
    task->lastFrameTime = 0;

    const int index = streamInfo->streamIndex;
    const QString fileName = source->GetFileNameAt(0);
    // With frame threads for the end, the end scan reads the file a second
    // time on a thread of its own while this one finds the start. Not for
    // containers without an index (MPEG-TS, MPEG-PS): how their seek lands
    // may depend on what was read before.
    EndStamp aside;
    std::jthread asideThread; // joined below, or when leaving
    if (endScanThreads && scanStreamNumber >= 0 && videoCodecContext
        && videoCodecContext->codec_id == AV_CODEC_ID_H264
        && !(formatContext->iformat->flags & AVFMT_TS_DISCONT)) {
        Source* scanned = source;
        const int stream = scanStreamNumber;
        asideThread = std::jthread([&aside, scanned, stream] { aside = ScanEndAside(scanned, stream); });
    }
    Seek(0);
    int64_t start = streamInfo->startTime;
    const bool startFound = scanner.ScanFirstFrameTime(&start, formatContext.get());
    if (!startFound) {
        Logger::Warning(QStringLiteral("Failed to set startTimeOffset for video stream (%1): %2")
                            .arg(index)
                            .arg(fileName));
        start = 0;
    } else if (start < 0) {
        Logger::Warning(QStringLiteral("Video stream (%1) start time is less than 0. Skipping negative frames: %2 (%3)")
                            .arg(index)
                            .arg(fileName)
                            .arg(start));
        start = 0;
    }
    streamInfo->startTime = start;

    const int64_t duration = source->GetDuration();
    if (asideThread.joinable())
        asideThread.join();
    int64_t streamEnd = aside.found ? EndFromStamp(aside, start) : -1;
    if (streamEnd < 0) {
        // As the end scan goes on when its threaded part finds no end: with
        // the codec opened again (one thread) when that part applied.
        const bool threads = std::exchange(endScanThreads, endScanThreads && !aside.tried);
        DiscardOtherStreams(index);
        if (!aside.reopened || ReopenVideoCodec(true)) {
            FillStreamContext(task);
            streamEnd = ScanLastFrameEnd(scanner, duration);
        }
        EnableAllStreams();
        endScanThreads = threads;
    }
    streamInfo->streamEndTime = streamEnd;
    if (streamEnd < 0) {
        // Nothing decodes: the end and frame count stay the container's.
        // Without a single picture the movie shows nothing, which is said.
        if (startFound)
            Logger::Warning(QStringLiteral("Failed to find the last frame of video stream (%1): %2")
                                .arg(index)
                                .arg(fileName));
        else
            Logger::Error(QStringLiteral("No picture decodes from video stream (%1): %2")
                              .arg(index)
                              .arg(source->GetAbsolutePathAt(0)));
        return;
    }

    // A container without a duration (-1) does not cut the stream short.
    const int64_t end = duration < 0 ? streamEnd : std::min(streamEnd, duration);
    streamInfo->endTime = end;
    if (streamInfo->frameDuration > 0.0)
        streamInfo->frameCount = TimeToFrameCeil(end, streamInfo->frameDuration);
}

// The end of the stream's last picture, -1 when none decodes. Seeking to the
// end lands at the last key frame of an indexed file; an index-less one
// (MPEG-TS, MPEG-PS) may land after it, where nothing decodes, so the scan
// starts again further back from the known duration, doubling the distance
// each time, down to the stream's start.
int64_t VideoDecoder::ScanLastFrameEnd(VideoDecodeWorker& scanner, int64_t duration)
{
    if (endScanThreads) {
        const int64_t end = ScanLastFrameEndThreaded(scanner);
        if (end >= 0 || !videoCodecContext)
            return end;
    }
    VideoDecodeTask* task = scanner.GetTask();
    int64_t back = 0;
    for (;;) {
        // Without a known duration the second try is from the start.
        const int64_t from = back == 0 ? kMaxTime
                             : duration <= 0 ? 0
                                             : std::max<int64_t>(duration - back, 0);
        SeekTo(from);
        task->lastFrameTime = 0;
        int64_t end = -1;
        if (scanner.ScanLastFrameEnd(&end, formatContext.get()))
            return end;
        if (from == 0)
            return -1; // nothing decodes at all
        back = back == 0 ? kEndScanBackUs : back * 2;
    }
}

// The end scan with frame threads (kEndScanFrameThreads at most), when the
// last key frame is an H.264 IDR picture: nothing decoded from there leans
// on a picture before it, so frame threads hand out exactly the pictures one
// thread does. (After a key frame that is no IDR picture, an open GOP, the
// leading pictures that lean on the GOP before come out otherwise.) -1 when it does not apply or
// nothing decodes; the codec has one thread again either way.
int64_t VideoDecoder::ScanLastFrameEndThreaded(VideoDecodeWorker& scanner)
{
    if (!videoCodecContext || videoCodecContext->codec_id != AV_CODEC_ID_H264 || !SeekTo(kMaxTime))
        return -1;
    AVPacket* packet = av_packet_alloc();
    bool idr = false;
    while (packet && av_read_frame(formatContext.get(), packet) >= 0) {
        const bool ours = packet->stream_index == streamInfo->streamIndex;
        idr = ours && (packet->flags & AV_PKT_FLAG_KEY) && IsIdrPacket(*packet);
        av_packet_unref(packet);
        if (ours)
            break;
    }
    av_packet_free(&packet);
    if (!idr)
        return -1;
    endScanReopened = true;
    int64_t end = -1;
    VideoDecodeTask* task = scanner.GetTask();
    const int limit = std::exchange(
        pictureThreadLimit, std::min(kEndScanFrameThreads, FrameThreadsForPicture(0, 0, -1, 0)));
    const bool reopened = ReopenVideoCodec(false);
    pictureThreadLimit = limit;
    if (reopened) {
        FillStreamContext(task);
        task->lastFrameTime = 0;
        if (SeekTo(kMaxTime))
            scanner.ScanLastFrameEnd(&end, formatContext.get());
    }
    if (!ReopenVideoCodec(true))
        return -1; // no codec: the scan ends without an end, which is reported
    FillStreamContext(task);
    return end;
}

VideoDecoder::EndStamp VideoDecoder::ScanEndAside(Source* source, int stream)
{
    EndStamp stamp;
    VideoDecoder decoder(false);
    decoder.UseInlineWorker();
    decoder.singleCodecThread = true;
    if (decoder.AvDecoderBase::Open(source, 0, stream) && decoder.streamInfo) {
        VideoDecodeWorker scanner(-1, false);
        VideoDecodeTask* task = scanner.GetTask();
        decoder.FillStreamContext(task);
        task->lastFrameTime = 0;
        decoder.DiscardOtherStreams(decoder.streamInfo->streamIndex);
        stamp.tried = decoder.videoCodecContext
                      && decoder.videoCodecContext->codec_id == AV_CODEC_ID_H264;
        // The end it gives was computed against a start that may have
        // changed meanwhile: only whether a picture decoded counts.
        const int64_t picturesBefore = task->pictureCount;
        decoder.ScanLastFrameEndThreaded(scanner);
        stamp.reopened = decoder.endScanReopened;
        stamp.found = stamp.reopened && task->pictureCount > picturesBefore;
        stamp.pts = scanner.LastStampedPts();
        stamp.picturesAfter = scanner.PicturesAfterStamp();
        stamp.packetEnd = scanner.StampIsPacketEnd();
        stamp.duration = scanner.StampDuration();
    }
    decoder.Close();
    decoder.ShutdownWorkers();
    return stamp;
}

// Exactly the arithmetic of VideoDecodeWorker::ProcessPacket and
// ScanLastFrameEnd for the stamp's pictures.
int64_t VideoDecoder::EndFromStamp(const EndStamp& stamp, int64_t start) const
{
    const double frameDuration = streamInfo->frameDuration;
    int64_t time = 0;
    if (stamp.pts != AV_NOPTS_VALUE && stamp.packetEnd)
        time = static_cast<int64_t>(PacketEndMediaTime(stamp.pts, stamp.duration, streamTickUs, frameDuration, start));
    else if (stamp.pts != AV_NOPTS_VALUE)
        time = static_cast<int64_t>(double(stamp.pts) * streamTickUs - double(start));
    for (int i = 0; i < stamp.picturesAfter; ++i)
        time = static_cast<int64_t>(double(time) + frameDuration);
    return static_cast<int64_t>(double(time) + frameDuration);
}

// The open stream's codec again, with one thread or the codec's own.
bool VideoDecoder::ReopenVideoCodec(bool oneThread)
{
    VideoStreamInfo* info = streamInfo;
    if (!info)
        return false;
    singleCodecThread = oneThread;
    AvDecoderBase::CloseVideoCodec();
    if (OpenVideoStream(info->streamIndex) < 0)
        return false;
    streamInfo = info;
    return true;
}

void VideoDecoder::ScanVideoStartTimes(Source* source, bool endScanThreads)
{
    if (!source || source->IsImageSequence() || source->GetVideoStreamCount() == 0)
        return;
    VideoDecoder decoder(false);
    decoder.UseInlineWorker();
    decoder.singleCodecThread = true;
    decoder.endScanThreads = endScanThreads;
    for (int i = 0; i < source->GetVideoStreamCount(); ++i) {
        decoder.scanStreamNumber = i;
        if (decoder.AvDecoderBase::Open(source, 0, i) && decoder.streamInfo
            && decoder.streamInfo->startTime.load() < 0)
            decoder.ScanStreamTimes();
        decoder.Close();
    }
    decoder.ShutdownWorkers();
}

void VideoDecoder::Shutdown()
{
    ShutdownWorkers();
}

void VideoDecoder::ShutdownWorkers()
{
    idleWorkers.clear();
    Close();
    if (!busyWorkers.empty())
        Logger::Error("Failed to complete VideoDecoder shutdown");
}
