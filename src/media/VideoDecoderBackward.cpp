// VideoDecoder, backward decoding: where a chunk ends, which pictures it
// should bring, chunks joined without a codec flush, and the delivery of a
// chunk's frames newest first.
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

// Whether a key packet starts afresh: an IDR picture of H.264 (nothing
// decoded after it leans on anything before it), or any picture of an
// intra-only codec. The codec may then go on from it without a flush.
bool VideoDecoder::IsIdrPacket(const AVPacket& packet) const
{
    if (intraOnly)
        return true;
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
// there is an older picture (the chunk did not begin at the stream's start).
// The joined chunk may reach back to the stream's start: the stream's first
// picture then ends the decoding as it ends an ordinary chunk.
bool VideoDecoder::CanJoinNextChunk() const
{
    return joinChunks && !forward && seekTarget != kMaxTime && chunkKeyIsIdr && chunkEndPacketId < 0
           && feedChunk == gatherChunk && outputChunk == feedChunk && !decodingFromStart && landingSlack == 0
           && chunkOldest != kMaxTime && chunkKeyPictureTime < seekTarget && chunkOldest > 0;
}

// Where a joined chunk for the target next is sought: as SeekBackwardFrom
// would, or, with every picture a key frame, a whole convert window back
// (a key frame is then never far, and a short chunk would leave the frame
// threads waiting for the join).
int64_t VideoDecoder::JoinSeekTime(int64_t next) const
{
    if (!intraOnly || streamInfo->frameDuration <= 0.0)
        return next - kBackwardSeekUs;
    const double back = std::max(double(kBackwardSeekUs), (backwardChunkFrames - 4.0) * streamInfo->frameDuration);
    return next - static_cast<int64_t>(back);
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
    const int64_t time = std::max<int64_t>(JoinSeekTime(next), 0);
    const int64_t target = std::max<int64_t>(
        static_cast<int64_t>(double(time) - 2.0 * std::max(streamInfo->frameDuration, 0.0)), 0);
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
    // The older chunk's packets are stamped before the newer one's.
    newestPacketPts = AV_NOPTS_VALUE;
    newestPacketDuration = 0;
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
