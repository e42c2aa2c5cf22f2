#include "media/VideoDecoder.h"

#include "app/FrameTime.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "media/MediaInput.h"
#include "media/Source.h"
#include "media/StreamInfo.h"
#include "media/VideoDecodeWorker.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMaxTime = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinTime = std::numeric_limits<int64_t>::min();
// A backward chunk seeks this far before its newest frame.
constexpr int64_t kBackwardSeekUs = 100000;
// A seek that fails decodes from the stream's start instead when the wanted
// time lies at most this far in; further in, the seek fails.
constexpr int64_t kFromStartSpanUs = 30000000;
// Forwards, pictures up to this many frame durations before a seek's target
// are converted.
constexpr double kSeekConvertFrames = 24.0;
// The last-frame scan of an index-less file starts this far before the end
// first and twice as far each time nothing decodes from there.
constexpr int64_t kEndScanBackUs = 2000000;

// The output format and layout for a stream: 8-bit 4:2:0 for YUV on the
// OpenGL renderer (or the source's own chroma at 16 bits when asked), RGB
// otherwise.
struct OutputChoice
{
    AVPixelFormat format;
    PixelLayout layout;
};

OutputChoice ChooseOutput(const VideoStreamInfo& info, bool isExport)
{
    if (settings::hardwareRenderingEnabled.load() && info.isYuv) {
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
    // H.264 in an ISO file (avcC) prefixes each NAL unit with its length;
    // elsewhere start codes separate them.
    const AVCodecParameters* par = stream->codecpar;
    joinChunks = par->codec_id == AV_CODEC_ID_H264;
    nalLengthSize = par->extradata_size >= 7 && par->extradata[0] == 1 ? (par->extradata[4] & 3) + 1 : 0;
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
    preferSliceThreads = !forward;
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

// Backwards, a chunk ends with the picture at its target. Decoding times
// rise in decode order and no picture is shown before it is decoded, so a
// packet decoded after the target holds no picture the chunk keeps, nor does
// any packet after it. (Without decoding times the chunk runs until its
// target's picture comes out.)
//
// Once a key frame at or after the target was sent, the first picture shown
// after that key frame ends the chunk as well: of the pictures decoded after
// it, only those shown before it (an open GOP's leading pictures) can be
// older than the target, and they come before any picture shown after it.
bool VideoDecoder::EndsBackwardChunk(const AVPacket& packet)
{
    if (forward || seekTarget == kMaxTime)
        return false;
    const double start = double(streamInfo->startTime.load());
    if (packet.dts != AV_NOPTS_VALUE && double(packet.dts) * streamTickUs - start > double(seekTarget) + 1.0)
        return true;
    if (packet.pts == AV_NOPTS_VALUE)
        return false;
    const double pts = double(packet.pts) * streamTickUs - start;
    if (chunkKeyTime < 0.0 && (packet.flags & AV_PKT_FLAG_KEY) && pts >= double(seekTarget)) {
        chunkKeyTime = pts;
        return false;
    }
    return chunkKeyTime >= 0.0 && pts > chunkKeyTime;
}

// Backwards: counts the packets of pictures from the chunk's first key frame
// up to its target, which the chunk should all bring.
void VideoDecoder::CountChunkPacket(const AVPacket& packet)
{
    if (packet.pts == AV_NOPTS_VALUE)
        return;
    const int64_t pts = PacketTime(packet.pts);
    if (chunkKeyPictureTime == kMaxTime && (packet.flags & AV_PKT_FLAG_KEY)) {
        chunkKeyPictureTime = pts;
        chunkKeyIsIdr = joinChunks && IsIdrPacket(packet);
    }
    if (pts >= chunkKeyPictureTime && (seekTarget == kMaxTime || pts <= seekTarget + 1)) {
        ++chunkPackets;
        // The worker's convert window, computed the same way.
        const double frameDuration = streamInfo->frameDuration;
        if (seekTarget != kMaxTime
            && !(frameDuration > 0.0 && double(seekTarget) - backwardChunkFrames * frameDuration > double(pts)))
            chunkOldest = std::min(chunkOldest, pts);
    }
}

// A chunk that begins at an open GOP's key frame may lack a picture after it
// that the codec cannot rebuild from there (one that leans on the pictures
// before the key frame) and drops: fewer pictures came than packets were
// sent, and the kept pictures skip a frame. (Either alone also happens to
// sound streams: field pairs, variable frame rates.)
bool VideoDecoder::ChunkLostPictures() const
{
    const double frameDuration = streamInfo->frameDuration;
    if (decodingFromStart || chunkPictures >= chunkPackets || frameDuration <= 0.0)
        return false;
    int64_t previous = kMinTime;
    for (const PendingFrame& entry : pendingFrames) {
        if (!entry.frame || entry.frame->startTime < chunkKeyPictureTime)
            continue;
        if (previous != kMinTime && double(entry.frame->startTime - previous) > 1.5 * frameDuration)
            return true;
        previous = entry.frame->startTime;
    }
    return false;
}

// A packet's media time, as the worker times the picture it brings.
int64_t VideoDecoder::PacketTime(int64_t pts) const
{
    return static_cast<int64_t>(double(pts) * streamTickUs - double(streamInfo->startTime.load()));
}

// Whether an H.264 packet holds an IDR picture: nothing decoded after it
// leans on anything before it, so the codec may go on from it without a
// flush.
bool VideoDecoder::IsIdrPacket(const AVPacket& packet) const
{
    const uint8_t* data = packet.data;
    const int size = packet.size;
    int pos = 0;
    while (pos < size) {
        int nal = -1;
        int next = size;
        if (nalLengthSize > 0) {
            if (pos + nalLengthSize > size)
                return false;
            int64_t length = 0;
            for (int i = 0; i < nalLengthSize; ++i)
                length = (length << 8) | data[pos + i];
            nal = pos + nalLengthSize;
            next = int(std::min<int64_t>(int64_t(nal) + length, size));
        } else {
            // The next start code (00 00 01) and the unit after it.
            while (pos + 3 <= size && !(data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1))
                ++pos;
            if (pos + 3 > size)
                return false;
            nal = pos + 3;
            next = nal;
        }
        if (nal >= size)
            return false;
        const int type = data[nal] & 0x1f;
        if (type == 5)
            return true;
        if (type >= 1 && type <= 4)
            return false; // a slice of another picture
        pos = std::max(next, pos + 1);
    }
    return false;
}

// Backwards, at the end of a chunk that began at an IDR picture before its
// target: the next older chunk can follow in the codec without a flush when
// its start is known (the chunk's oldest kept picture, from its packets),
// the codec gives this chunk's pictures already (one join at a time), and
// that start does not lie at the stream's beginning (that chunk is found the
// ordinary way).
bool VideoDecoder::CanJoinNextChunk() const
{
    if (!joinChunks || forward || seekTarget == kMaxTime || !chunkKeyIsIdr || chunkEndPacketId >= 0
        || feedChunk != gatherChunk || outputChunk != feedChunk || decodingFromStart || landingSlack != 0
        || chunkOldest == kMaxTime || chunkKeyPictureTime >= seekTarget)
        return false;
    const double frameDuration = streamInfo->frameDuration > 0.0 ? streamInfo->frameDuration : 0.0;
    return double(chunkOldest - kBackwardSeekUs) - 2.0 * frameDuration > 0.0;
}

// Seeks where the next older chunk starts, as SeekBackwardFrom would for the
// chunk's oldest picture, but leaves the codec as it is, and puts that
// chunk's first packet into *packet. It must be an IDR key frame before the
// chunk's target; otherwise (or when the seek or the read fails) false: the
// codec is then drained and the next chunk sought the ordinary way. A key
// frame that is no IDR picture (an open GOP) ends joins for the stream.
bool VideoDecoder::JoinNextChunk(AVPacket* packet)
{
    const int64_t next = chunkOldest;
    const int64_t time = next - kBackwardSeekUs;
    const int64_t target = static_cast<int64_t>(double(time) - 2.0 * std::max(streamInfo->frameDuration, 0.0));
    av_packet_unref(packet);
    if (SeekInput(time, target) < 0)
        return false;
    for (;;) {
        if (av_read_frame(formatContext.get(), packet) < 0) {
            av_packet_unref(packet);
            return false;
        }
        if (packet->stream_index == streamInfo->streamIndex)
            break;
        av_packet_unref(packet);
    }
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    const bool idr = key && IsIdrPacket(*packet);
    if (key && !idr)
        joinChunks = false;
    if (!idr || packet->pts == AV_NOPTS_VALUE || PacketTime(packet->pts) >= next) {
        av_packet_unref(packet);
        return false;
    }
    priorTarget = seekTarget;
    priorSeekPosition = seekPosition;
    ++feedChunk;
    seekTarget = next;
    seekPosition = target;
    chunkKeyTime = -1.0;
    chunkKeyPictureTime = kMaxTime;
    chunkPackets = 0;
    chunkPictures = 0;
    chunkOldest = kMaxTime;
    chunkKeyIsIdr = false;
    CountChunkPacket(*packet);
    return true;
}

// Backwards: every picture of the gathered chunk came out: the codec gives a
// later chunk's pictures, or one at or after the chunk's target (pictures
// come out in display order, so nothing older follows).
bool VideoDecoder::GatheredChunkDone() const
{
    return outputChunk > gatherChunk || (outputChunk == gatherChunk && outputNewest >= GatherTarget());
}

// The gathered chunk reaches its target: its newest frame lies within a
// frame of it.
bool VideoDecoder::JoinedChunkWhole() const
{
    const int64_t target = GatherTarget();
    if (target == kMaxTime)
        return true;
    const auto newest = std::find_if(pendingFrames.rbegin(), pendingFrames.rend(),
                                     [](const PendingFrame& p) { return p.frame != nullptr; });
    return newest != pendingFrames.rend()
           && double(newest->frame->startTime) > double(target) - std::max(streamInfo->frameDuration, 1.0);
}

// The chunk that was joined becomes the one gathered and delivered; its
// packets go on where they stopped.
void VideoDecoder::TakeJoinedChunk()
{
    gatherChunk = feedChunk;
    pendingFrames = std::move(aheadFrames);
    aheadFrames.clear();
    gatherComplete = false;
    retryBack = 0;
}

void VideoDecoder::OnPacketProcessingCompleted(int id)
{
    const auto it = busyWorkers.find(id);
    if (it != busyWorkers.end()) {
        lastDecodedTime = it->second->GetTask()->lastFrameTime;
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

// Backwards: each frame goes to the chunk it belongs to. Frames made before
// the worker saw the older chunk begin belong to the newer one.
void VideoDecoder::RouteBackwardFrames(VideoDecodeTask& task)
{
    const int firstChunk = task.priorChunk || task.joinedAt >= 0 ? feedChunk - 1 : feedChunk;
    // The drain at a chunk's end is not the stream's end.
    const bool chunkEnd = task.packetId == chunkEndPacketId;
    for (size_t i = 0; i < task.frames.size(); ++i) {
        VideoFramePtr& f = task.frames[i];
        const int chunk = task.joinedAt >= 0 && int(i) >= task.joinedAt ? feedChunk : firstChunk;
        if (!f && chunkEnd)
            continue;
        // A chunk keeps the frames up to the last delivered one.
        const int64_t target = chunk == feedChunk ? seekTarget : priorTarget;
        if (f && target != kMaxTime && f->startTime > target + 1)
            continue;
        if (chunk == gatherChunk)
            AddPending(pendingFrames, task.packetId, std::move(f));
        else if (chunk > gatherChunk)
            AddPending(aheadFrames, task.packetId, std::move(f));
    }
    if (!task.priorChunk)
        outputChunk = feedChunk;
    // The last picture is outputChunk's.
    if (task.pictureCount != taskPicturesBefore)
        outputNewest = task.lastFrameTime;
    previousPictureTime = task.previousTime;
}

DecodeStatus VideoDecoder::DecodeBackward()
{
    const bool filling = pendingFrames.empty() || !gatherComplete;
    if (filling) {
        lastDecodedTime = 0;
        while (busy && !GatheredChunkDone()) {
            const DecodeStatus status = DecodeForward();
            emit ProcessEventsRequested();
            if (status != DecodeStatus::Ok || pictureBudget->refused || chunkEndPacketId >= 0)
                break; // the end (of the stream or the chunk), no worker took the packet, or a picture was too big
        }
        while (GetBusyWorkerCount() > 0 && busy)
            emit ProcessEventsRequested();
        if (pictureBudget->refused) {
            // The chunk is decoded again, without a join in flight.
            if (feedChunk != gatherChunk) {
                seekTarget = priorTarget;
                seekPosition = priorSeekPosition;
            }
            pendingFrames.clear();
            return RecoverFromRefusedPicture();
        }
    }
    decodeStatus = DecodeStatus::Ok;
    if (!busy) {
        pendingFrames.clear();
        aheadFrames.clear();
        gatherComplete = false;
        outputNewest = kMinTime;
        return decodeStatus;
    }
    // A joined chunk whose pictures did not come out whole (the worker took a
    // picture for the next chunk's beginning too early) is decoded again the
    // ordinary way, and the stream joins no more chunks.
    if (filling && feedChunk != seekChunk && !JoinedChunkWhole()) {
        const int64_t target = GatherTarget();
        joinChunks = false;
        pendingFrames.clear();
        if (!SeekBackwardFrom(target))
            decodeStatus = DecodeStatus::StartReached;
        return decodeStatus;
    }
    gatherComplete = true;
    // A chunk that joined another, or came from a join, began at an IDR
    // picture before its target: nothing below can befall it.
    if (!filling || feedChunk != seekChunk) {
        if (pendingFrames.empty()) {
            decodeStatus = DecodeStatus::StartReached;
            return decodeStatus;
        }
        decodeStatus = DeliverBackward();
        return decodeStatus;
    }
    // An index-less file (MPEG-TS, MPEG-PS) seeks to any packet, and the
    // codec drops everything up to the next key frame. A chunk that so brings
    // no picture older than its target (or none at all) is decoded again from
    // further back, for the same target, down to the stream's start; from
    // there an empty chunk is the start. A chunk that starts late but brings
    // older pictures loses nothing: the next chunk ends at its first one.
    const bool landedLate = firstPictureTime == kMaxTime
                            || (firstPictureTime > seekPosition && firstPictureTime >= seekTarget);
    if ((landedLate && !decodingFromStart) || ChunkLostPictures()) {
        pendingFrames.clear();
        if (!SeekFurtherBack())
            decodeStatus = DecodeStatus::StartReached; // no way further back
        return decodeStatus;
    }
    // The next chunks start as far back as this one needed.
    landingSlack = std::max(landingSlack, retryBack);
    if (pendingFrames.empty()) {
        decodeStatus = DecodeStatus::StartReached;
        return decodeStatus;
    }
    decodeStatus = DeliverBackward();
    return decodeStatus;
}

DecodeStatus VideoDecoder::DeliverBackward()
{
    PendingFrame newest = std::move(pendingFrames.back());
    pendingFrames.pop_back();
    VideoFramePtr delivered = std::move(newest.frame);
    const bool endMarker = !delivered;
    if (endMarker && !pendingFrames.empty()) {
        delivered = std::move(pendingFrames.back().frame);
        pendingFrames.pop_back();
    }
    // Taken before the picture is handed on: a receiver may re-time it (the
    // cache rewrites media times into timeline times).
    const bool firstOfStream = delivered && IsFirstOfStream(*delivered);
    const int64_t deliveredStart = delivered ? delivered->startTime : -1;
    if (delivered)
        emit VideoFrameDecoded(delivered);
    if (endMarker)
        emit VideoFrameDecoded(nullptr);

    if (firstOfStream) {
        pendingFrames.clear();
        return DecodeStatus::StartReached;
    }
    if (!pendingFrames.empty())
        return DecodeStatus::Ok;
    // The next chunk is in the codec already when it was joined for the
    // frame just delivered.
    if (feedChunk != gatherChunk && deliveredStart == seekTarget) {
        TakeJoinedChunk();
        return DecodeStatus::Ok;
    }
    // A stream that cannot seek back any further ends here.
    if (!SeekBackwardFrom(deliveredStart))
        return DecodeStatus::StartReached;
    return DecodeStatus::Ok;
}

// The stream's first frame: time 0, or the oldest picture of a chunk when it
// was the first picture after a seek that went to the stream's start. (A
// chunk that found nothing older than its target elsewhere is decoded again
// from further back, down to the start.) A stream whose first picture lies
// after 0 would otherwise be sought back to that picture forever.
bool VideoDecoder::IsFirstOfStream(const VideoFrame& frame) const
{
    if (frame.startTime <= 0)
        return true;
    return pendingFrames.empty() && frame.startTime == firstPictureTime && decodingFromStart;
}

bool VideoDecoder::SeekBackwardFrom(int64_t time)
{
    retryBack = 0;
    if (!SeekTo(time - kBackwardSeekUs - landingSlack))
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
// start, or its last key frame (time: the largest int64).
int VideoDecoder::SeekInput(int64_t time, int64_t target)
{
    AVFormatContext* fc = formatContext.get();
    const int avStream = streamInfo->streamIndex;
    if (target <= 0) {
        int rc = av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BACKWARD);
        // Streams without timestamps (raw H.264, ...) cannot seek by time;
        // their start is byte 0.
        if (rc < 0 && !(fc->iformat->flags & AVFMT_NO_BYTE_SEEK))
            rc = avformat_seek_file(fc, -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
        return rc;
    }
    if (time == kMaxTime)
        return av_seek_frame(fc, avStream, kMaxTime, AVSEEK_FLAG_BACKWARD);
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
    Seek(0);
    int64_t start = streamInfo->startTime;
    if (!scanner.ScanFirstFrameTime(&start, formatContext.get())) {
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
    DiscardOtherStreams(index);
    const int64_t streamEnd = ScanLastFrameEnd(scanner, duration);
    EnableAllStreams();
    streamInfo->streamEndTime = streamEnd;
    if (streamEnd < 0) {
        // Nothing decodes: the end and frame count stay the container's.
        Logger::Warning(QStringLiteral("Failed to find the last frame of video stream (%1): %2")
                            .arg(index)
                            .arg(fileName));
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

void VideoDecoder::ScanVideoStartTimes(Source* source)
{
    if (!source || source->IsImageSequence() || source->GetVideoStreamCount() == 0)
        return;
    VideoDecoder decoder(false);
    decoder.UseInlineWorker();
    decoder.singleCodecThread = true;
    for (int i = 0; i < source->GetVideoStreamCount(); ++i) {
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
