#include "media/VideoDecodeWorker.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "media/StreamInfo.h"

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>

namespace {

// "-22 (Invalid argument)": a codec's refusal (a picture above the size
// limit, say) in words.
QString CodecErrorText(int rc)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(rc, text, sizeof text);
    return QStringLiteral("%1 (%2)").arg(rc).arg(QString::fromUtf8(text));
}

// Receives after the flush packet that may answer "again" before the codec
// is given up on (a sound codec answers pictures or the end).
constexpr int kMaxDrainPasses = 64;

} // namespace

double PacketEndMediaTime(int64_t pts, int64_t durationTicks, double tickUs, double frameDuration,
                          int64_t startTime)
{
    if (durationTicks > 0 && pts <= std::numeric_limits<int64_t>::max() - durationTicks)
        return double(pts + durationTicks) * tickUs - double(startTime);
    return double(pts) * tickUs - double(startTime) + frameDuration;
}

VideoDecodeWorker::VideoDecodeWorker(int id, bool isExport, QObject* parent)
    : QObject(parent), id(id), isExport(isExport), packet(MakeAvPacket()), frame(MakeAvFrame()),
      task(std::make_unique<VideoDecodeTask>())
{
}

VideoDecodeWorker::~VideoDecodeWorker() = default;

void VideoDecodeWorker::Decode(int requestId)
{
    if (requestId != id)
        return;
    if (task->codecContext && task->streamInfo && packet && frame)
        ProcessPacket(Mode::Normal);
    else
        Logger::Error("Failed to prepare image surface for decoding");
    av_frame_unref(frame.get());
    av_packet_unref(packet.get());
    emit DecodingCompleted(id);
}

// One send/receive step. The packet (when given) reaches the codec once; a
// codec that is full is first drained by the receive below and gets the
// packet on a later step, so no picture is ever received and dropped.
int VideoDecodeWorker::SendReceive(const AVPacket* pkt, bool* gotPicture)
{
    AVCodecContext* codec = task->codecContext;
    *gotPicture = false;
    if (pkt && !packetSent) {
        const int rc = avcodec_send_packet(codec, pkt);
        if (rc == AVERROR(EAGAIN)) {
            // Full: drained below, sent again on the next step.
        } else if (rc < 0) {
            packetSent = true;
            if (rc == AVERROR_EOF)
                return 0;
            if (rc == AVERROR_INVALIDDATA)
                Logger::Warning("Invalid data decoding video packet... skipping");
            else
                Logger::Error(QStringLiteral("send_packet error: %1").arg(CodecErrorText(rc)));
            return rc;
        } else {
            packetSent = true;
        }
    }
    const int rc = avcodec_receive_frame(codec, frame.get());
    if (rc >= 0) {
        *gotPicture = true;
        return 0;
    }
    if (rc == AVERROR_EOF) {
        endOfStream = true;
        return 0;
    }
    if (rc == AVERROR(EAGAIN)) {
        if (pkt && !packetSent) {
            // The codec refused the packet yet has nothing to give: a codec
            // fault. Drop the packet rather than spin.
            Logger::Error("Failed to send video packet: the codec takes nothing and gives nothing");
            packetSent = true;
        }
        return 0;
    }
    Logger::Error(QStringLiteral("receive_frame error: %1").arg(CodecErrorText(rc)));
    return rc;
}

// Feeds the packet in the buffer (or, for the end-of-file marker, drains the
// codec) and handles every picture by mode. Returns whether a picture came.
bool VideoDecodeWorker::ProcessPacket(Mode mode)
{
    const VideoStreamInfo* info = task->streamInfo;
    const bool hasData = packet->data != nullptr || packet->size > 0;
    endOfStream = false;
    packetSent = false;
    bool firstPass = true;
    bool gotPicture = false;
    bool anyPicture = false;
    int drainPasses = 0;
    int errors = 0;
    static const AVPacket* const kDrain = nullptr;
    if (hasData && packet->pts != AV_NOPTS_VALUE
        && (task->newestPacketPts == AV_NOPTS_VALUE || packet->pts > task->newestPacketPts)) {
        task->newestPacketPts = packet->pts;
        task->newestPacketDuration = std::max<int64_t>(packet->duration, 0);
    }

    for (;;) {
        const int rc = SendReceive(firstPass ? packet.get() : kDrain, &gotPicture);
        if (rc < 0) {
            // A damaged picture's error (frame threads report it when it is
            // received) ends neither the packet nor the drain: the pictures
            // queued behind it still come.
            if (++errors < kMaxDrainPasses)
                continue;
            emit PacketProcessingCompleted(id);
            return anyPicture;
        }
        if (!gotPicture) {
            if (firstPass && !packetSent)
                continue; // the codec made room: now send the packet
            emit PacketProcessingCompleted(id);
            if (endOfStream) {
                if (mode == Mode::Normal)
                    task->frames.push_back(nullptr);
                return anyPicture;
            }
            // Draining, the codec answers pictures or the end; a codec that
            // keeps answering "again" after the flush is given up on rather
            // than spun on.
            if (!firstPass) {
                if (++drainPasses < kMaxDrainPasses)
                    continue;
                Logger::Error("Failed to drain the video codec: it gives no end of stream");
                if (mode == Mode::Normal)
                    task->frames.push_back(nullptr);
                return anyPicture;
            }
            if (hasData)
                return anyPicture; // the codec needs the next packet
            avcodec_send_packet(task->codecContext, nullptr);
            firstPass = false;
            continue;
        }

        anyPicture = true;
        const int64_t pts = frame->best_effort_timestamp;
        pictureHasTimestamp = pts != AV_NOPTS_VALUE;
        double t = pts == AV_NOPTS_VALUE
                       ? double(task->lastFrameTime) + info->frameDuration
                       : double(pts) * task->streamTickUs - double(info->startTime.load());
        // A picture out of the drain without a stamp was held back behind
        // every packet sent since the flush: it is not shown before the end
        // of the latest stamped one (after a seek to the last key frame of
        // an AVI with B-frames, its only picture).
        bool fromPacketEnd = false;
        if (!pictureHasTimestamp && !hasData && task->newestPacketPts != AV_NOPTS_VALUE) {
            const double end = PacketEndMediaTime(task->newestPacketPts, task->newestPacketDuration,
                                                  task->streamTickUs, info->frameDuration,
                                                  info->startTime.load());
            if (end > t) {
                t = end;
                fromPacketEnd = true;
                pictureHasTimestamp = true;
            }
        }
        const int64_t time = static_cast<int64_t>(t);
        if (mode == Mode::FindLast) {
            if (fromPacketEnd) {
                lastStampedPts = task->newestPacketPts;
                stampDuration = task->newestPacketDuration;
                stampIsPacketEnd = true;
                picturesAfterStamp = 0;
            } else if (pictureHasTimestamp) {
                lastStampedPts = pts;
                stampIsPacketEnd = false;
                picturesAfterStamp = 0;
            } else {
                ++picturesAfterStamp;
            }
        }
        if (task->priorChunk && time <= task->previousTime) {
            // Display order within a chunk rises: the older chunk begins.
            task->priorChunk = false;
            task->joinedAt = int(task->frames.size());
        }
        task->previousTime = time;
        task->lastFrameTime = time;
        ++task->pictureCount;
        if (!task->priorChunk && time >= task->countFrom && time <= task->convertUntil)
            ++task->countedPictures;
        if (task->firstPictureTime == std::numeric_limits<int64_t>::max())
            task->firstPictureTime = time;

        if (mode == Mode::FindFirst)
            return true;
        if (mode == Mode::FindLast) {
            if (firstPass && hasData && packetSent)
                return true; // the next packet brings the next picture
            continue;        // draining: on to the last picture
        }

        // Pictures far before the seek target are decoded but not converted.
        // After a seek to the end (the largest target) the window ends at the
        // stream's end, so backward decoding from there has its last frames
        // without converting a whole long GOP; with the end unknown, every
        // picture is converted.
        int64_t target = task->priorChunk ? task->priorSeekTarget : task->seekTarget;
        const int64_t convertUntil = task->priorChunk ? task->priorConvertUntil : task->convertUntil;
        if (target == std::numeric_limits<int64_t>::max())
            target = info->streamEndTime;
        if (target >= 0 && info->frameDuration > 0.0
            && double(target) - task->convertFrames * info->frameDuration > double(time)) {
            av_frame_unref(frame.get());
            continue;
        }
        emit PacketProcessingCompleted(id);
        if (time > convertUntil) {
            av_frame_unref(frame.get());
            continue;
        }
        ConvertPicture(time);
        av_frame_unref(frame.get());
    }
}

void VideoDecodeWorker::ConvertPicture(int64_t time)
{
    auto out = std::make_shared<VideoFrame>(frame->width, frame->height, task->pixelLayout, time,
                                            task->streamInfo, isExport);
    // Packed pictures for the viewer get the colour step its shader would
    // otherwise give them, before their 8-bit step.
    const DisplayStep step =
        isExport ? DisplayStep::None
                 : PackedDisplayStep(task->streamInfo, task->pixelLayout,
                                     settings::hardwareRenderingEnabled.load());
    const bool converted =
        !out->isEmpty
        && (step == DisplayStep::None
                ? converter.Convert(frame.get(), task->outputPixelFormat, *out)
                : converter.ConvertForDisplay(frame.get(), task->outputPixelFormat, step, *out));
    if (!converted) {
        Logger::Error(QStringLiteral("Failed to prepare image surface for decoding: %1x%2")
                          .arg(frame->width)
                          .arg(frame->height));
        return;
    }
    out->pictureType = av_get_picture_type_char(frame->pict_type);
    task->frames.push_back(std::move(out));
}

// Reads the next packet of the task's stream into the buffer; a failed read
// leaves the end-of-file marker (no data, stream index -1). False at the end.
bool VideoDecodeWorker::ReadStreamPacket(AVFormatContext* input)
{
    const int streamIndex = task->streamInfo->streamIndex;
    for (;;) {
        av_packet_unref(packet.get());
        if (av_read_frame(input, packet.get()) < 0) {
            av_packet_unref(packet.get());
            packet->stream_index = -1;
            return false;
        }
        if (packet->stream_index == streamIndex)
            return true;
    }
}

bool VideoDecodeWorker::ScanFirstFrameTime(int64_t* startTime, AVFormatContext* input)
{
    if (*startTime >= 0 || !input || !task->codecContext || !task->streamInfo)
        return false;
    task->newestPacketPts = AV_NOPTS_VALUE; // the caller has just sought
    for (;;) {
        const bool more = ReadStreamPacket(input);
        const bool found = ProcessPacket(Mode::FindFirst);
        av_frame_unref(frame.get());
        av_packet_unref(packet.get());
        if (found) {
            // The picture's time had the still negative start subtracted; a
            // stream without timestamps starts at 0.
            *startTime = pictureHasTimestamp ? *startTime + task->lastFrameTime : 0;
            return true;
        }
        if (!more)
            return false;
    }
}

bool VideoDecodeWorker::ScanLastFrameEnd(int64_t* endTime, AVFormatContext* input)
{
    *endTime = -1;
    lastStampedPts = AV_NOPTS_VALUE;
    picturesAfterStamp = 0;
    stampIsPacketEnd = false;
    stampDuration = 0;
    task->newestPacketPts = AV_NOPTS_VALUE; // the caller has just sought
    if (!input || !task->codecContext || !task->streamInfo)
        return false;
    const int64_t picturesBefore = task->pictureCount;
    bool more = true;
    while (more) {
        more = ReadStreamPacket(input);
        ProcessPacket(Mode::FindLast);
        av_frame_unref(frame.get());
        av_packet_unref(packet.get());
    }
    // From a position after the last key frame nothing decodes: no end is
    // known from there.
    if (task->pictureCount == picturesBefore)
        return false;
    *endTime = static_cast<int64_t>(double(task->lastFrameTime) + task->streamInfo->frameDuration);
    return true;
}
