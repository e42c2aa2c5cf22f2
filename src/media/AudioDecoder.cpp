#include "media/AudioDecoder.h"

#include "app/Logger.h"
#include "media/MediaInput.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/StreamProbeRules.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// from + base without overflow ("the end" is the largest time).
int64_t SaturatingAdd(int64_t from, int64_t base)
{
    return from > std::numeric_limits<int64_t>::max() - base ? std::numeric_limits<int64_t>::max()
                                                             : from + base;
}

constexpr int64_t seekPrerollUs = 100000;
// How far before the file's end the last end scan starts.
constexpr int64_t kEndScanLeadUs = 2000000;
// Largest block converted: about 87 s of output, far beyond any codec's.
constexpr int64_t maxBlockSampleFrames = int64_t(1) << 22;
constexpr AVRational microseconds{1, 1000000};
// A seek that fails is tried again this much further back, then twice that.
constexpr int64_t kSeekRetryStepUs = 250000;
constexpr int64_t kEndOfStream = std::numeric_limits<int64_t>::max();
// Packets after a seek before any stamp is trusted (see DecodePacket).
constexpr int64_t kPacketsBeforeAnyStamp = 16;

} // namespace

AudioDecoder::AudioDecoder()
    : channels(audioChannelCount),
      sampleRate(audioSampleRate),
      sampleFormat(GetAudioSampleFormat()),
      bytesPerSample(GetAudioBytesPerSample())
{
}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::Open(Source* src, int fileIndex, int streamIndex)
{
    if (!AvDecoderBase::Open(src, fileIndex, streamIndex))
        return false;
    if (streamInfo
        && (streamInfo->endTime < 0 || streamInfo->sampleRate <= 0 || streamInfo->channels <= 0))
        ScanStreamTimes();
    return true;
}

bool AudioDecoder::OpenStream(int fileIndex, int streamIndex)
{
    CloseAudioCodec();

    const int count = source ? source->GetAudioStreamCount() : 0;
    if (count == 0) {
        Logger::Error("Failed to open audio stream. Media does not have any audio streams.");
        return false;
    }
    // Audio lives in the one file of a single-file source.
    if (streamIndex >= count || fileIndex != 0) {
        Logger::Error("Failed to open audio stream. Unknown stream specified.");
        return false;
    }

    const int wanted = streamIndex >= 0 ? source->GetAudioStreamInfo(0, streamIndex)->streamIndex
                                        : -1;
    const int opened = OpenAudioStream(wanted);
    if (opened < 0)
        return false;

    for (int i = 0; i < count; ++i) {
        AudioStreamInfo* info = source->GetAudioStreamInfoForWrite(0, i);
        if (info->streamIndex == opened) {
            streamInfo = info;
            break;
        }
    }
    if (!streamInfo) {
        CloseAudioCodec();
        Logger::Error(QString("Failed to open audio stream. Audio info not found for stream: %1")
                          .arg(opened));
        return false;
    }

    frame = MakeAvFrame();
    packet = MakeAvPacket();
    const AVRational tb = formatContext->streams[opened]->time_base;
    streamTickUs = tb.den != 0 ? double(tb.num) / tb.den * 1000000.0 : 0.0;
    channels = audioChannelCount;
    sampleRate = audioSampleRate;
    SetupResampler();
    return true;
}

void AudioDecoder::CloseAudioCodec()
{
    streamInfo = nullptr;
    resampler.Reset();
    frame.reset();
    packet.reset();
    decodedFrames.clear();
    backwardFrames.clear();
    AvDecoderBase::CloseAudioCodec();
}

void AudioDecoder::SetSyncVideoStream(int avStreamIndex, int64_t startTime)
{
    syncVideoStreamIndex = avStreamIndex;
    syncVideoStartTime = startTime;
}

void AudioDecoder::SetupResampler()
{
    resampler.Setup(streamInfo->channelLayoutMask, streamInfo->channels, streamInfo->sampleRate,
                    streamInfo->sampleFormat);
}

DecodeStatus AudioDecoder::DecodeNext()
{
    busy = true;
    const DecodeStatus status = forward ? DecodeForward() : DecodeBackward();
    busy = false;
    return status;
}

bool AudioDecoder::ReadPacket()
{
    for (;;) {
        if (av_read_frame(formatContext.get(), packet.get()) < 0) {
            av_packet_unref(packet.get());
            packet->stream_index = -1; // the end-of-file marker: no data, size 0
            return false;
        }
        if (packet->stream_index == streamInfo->streamIndex)
            return true;
        av_packet_unref(packet.get());
    }
}

DecodeStatus AudioDecoder::DecodeForward()
{
    if (!streamInfo || !formatContext) {
        decodeStatus = DecodeStatus::EndReached;
        return decodeStatus;
    }
    decodeStatus = DecodeStatus::Ok;
    if (!ReadPacket())
        decodeStatus = DecodeStatus::EndReached;
    DecodePacket();
    av_packet_unref(packet.get());
    if (decodeStatus == DecodeStatus::EndReached)
        FlushAtStreamEnd();

    if (!forward)
        return decodeStatus; // the blocks stay in decodedFrames

    // Emitting may re-enter (a seek from the receiver), so take each block
    // off the list before handing it on.
    while (!decodedFrames.empty()) {
        std::shared_ptr<AudioFrame> block = std::move(decodedFrames.front().frame);
        decodedFrames.pop_front();
        emit AudioFrameDecoded(std::move(block), streamInfo);
    }
    if (decodeStatus == DecodeStatus::EndReached)
        emit AudioFrameDecoded(nullptr, streamInfo);
    return decodeStatus;
}

void AudioDecoder::DecodePacket()
{
    drained = false;
    AVCodecContext* ctx = audioCodecContext.get();
    packetBytesBefore = bytesSinceSeek;
    bytesSinceSeek += std::max(packet->size, 0);

    int64_t time = nextFrameTime;
    int64_t sample = nextFrameSample;
    // The stamp becomes a sample position with the rate of the first block
    // it yields: the codec's own rate is not known before it decodes (0 just
    // after a seek in MPEG-TS), and the position must count in the same
    // samples as the blocks that follow it.
    int64_t stamp = packet->pts;
    // A packet with its own place in the file carries the container's
    // stamp; one without (pos -1) was cut from a larger one and stamped by
    // libavformat from the packet before it. The first packet after a seek
    // may be the tail of a frame the seek landed in, with the stamp of the
    // frame after it. Should no packet ever carry one, the stamps are taken
    // after a few packets.
    packetHasOwnStamp = stamp != AV_NOPTS_VALUE
                        && ((packet->pos >= 0 && packetsSinceSeek > 0)
                            || packetsSinceSeek >= kPacketsBeforeAnyStamp);
    ++packetsSinceSeek;
    if (stamp != AV_NOPTS_VALUE)
        time = StampToTime(stamp);

    MatchSkipToCodecRate();
    // An empty packet (the end-of-file marker) starts draining the codec.
    int rc = avcodec_send_packet(ctx, packet.get());
    if (rc < 0 && rc != AVERROR_EOF)
        return; // refused: skipped silently
    int64_t lastFrameStamp = AV_NOPTS_VALUE;
    for (;;) {
        rc = avcodec_receive_frame(ctx, frame.get());
        if (rc == AVERROR_EOF) {
            drained = true;
            break;
        }
        if (rc < 0)
            break;
        // The codec's own stamp wins over the packet's: it has already
        // dropped the leading samples the stream asks to skip (Opus pre-skip,
        // an edit list's start, an encoder's delay) and moved the stamp past
        // them, and a codec with delay gives a block after a later packet.
        // Blocks of one packet that repeat its stamp follow on.
        if (frame->pts != AV_NOPTS_VALUE
            && (lastFrameStamp == AV_NOPTS_VALUE || frame->pts > lastFrameStamp)) {
            lastFrameStamp = frame->pts;
            stamp = frame->pts;
            time = StampToTime(stamp);
        }
        ConvertBlock(time, sample, stamp);
        av_frame_unref(frame.get());
    }
}

// The samples a packet asks the codec to leave out (an encoder's padding at
// the stream's end, in Matroska) are counted by the demuxer at the rate the
// container names, which for Opus is the rate the audio was made from: the
// codec leaves them out at its own rate.
void AudioDecoder::MatchSkipToCodecRate()
{
    size_t size = 0;
    uint8_t* skip = av_packet_get_side_data(packet.get(), AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!skip || size < 8)
        return;
    const int containerRate = formatContext->streams[streamInfo->streamIndex]->codecpar->sample_rate;
    const int codecRate = lastBlockRate > 0 ? lastBlockRate : audioCodecContext->sample_rate;
    if (containerRate <= 0 || codecRate <= 0 || containerRate == codecRate)
        return;
    for (int at : {0, 4}) {
        const int64_t samples = av_rescale(AV_RL32(skip + at), codecRate, containerRate);
        AV_WL32(skip + at, uint32_t(std::min<int64_t>(samples, INT32_MAX)));
    }
}

void AudioDecoder::ConvertBlock(int64_t& time, int64_t& sample, int64_t& stamp)
{
    AVCodecContext* ctx = audioCodecContext.get();
    const int n = frame->nb_samples;
    const int rate = BlockSampleRate();
    if (n <= 0 || rate <= 0)
        return;
    lastBlockRate = rate;
    if (stamp != AV_NOPTS_VALUE) {
        const AVRational tb = formatContext->streams[streamInfo->streamIndex]->time_base;
        sample = av_rescale_q(stamp, tb, AVRational{1, rate});
        stamp = AV_NOPTS_VALUE; // later blocks of the packet follow on
    }

    const int64_t start = time;
    const int64_t startSample = sample;
    const int64_t end = start + static_cast<int64_t>(double(n) / rate * 1000000.0);
    time = end;
    sample += n;
    nextFrameTime = end;
    nextFrameSample = sample;

    if (streamInfo->channels <= 0 || streamInfo->sampleRate <= 0) {
        // Probing could not describe the stream; the codec can now.
        streamInfo->sampleRate = ctx->sample_rate;
        streamInfo->sampleFormat = ctx->sample_fmt;
        streamInfo->channels = ctx->ch_layout.nb_channels;
        streamInfo->channelLayoutMask = probe::ChannelMaskOrDefault(ctx->ch_layout);
        SetupResampler();
    }

    if (!forward) {
        ConvertBackwardBlock(start, end, startSample, rate);
        return;
    }

    if (timesOnly) {
        decodedFrames.push_back({std::make_shared<AudioFrame>(0, start, end - 1, n, true), startSample});
        return;
    }

    MatchResamplerToBlock(rate);
    std::shared_ptr<AudioFrame> block = ConvertSamples(0, n, rate, start, end);
    if (block)
        decodedFrames.push_back({std::move(block), startSample});
}

std::shared_ptr<AudioFrame> AudioDecoder::ConvertSamples(int from, int count, int rate,
                                                         int64_t start, int64_t end)
{
    const int64_t capacity = AudioResampler::OutputCapacity(count, rate);
    // A hostile stream (a rate of a few hertz, a huge block) must not make
    // the sizes below wrap around.
    if (capacity > maxBlockSampleFrames) {
        Logger::Error(QString("Failed to convert audio block of %1 samples at %2 Hz")
                          .arg(count)
                          .arg(rate));
        return nullptr;
    }
    const int bytes = av_samples_get_buffer_size(nullptr, channels, int(capacity),
                                                 AVSampleFormat(sampleFormat), 1);
    if (bytes <= 0)
        return nullptr;
    auto block = std::make_shared<AudioFrame>(uint64_t(bytes), start, end - 1, count, false);
    if (!resampler.IsValid()) {
        Logger::Error("Audio resample fallback not implemented.");
        return block;
    }
    // The samples from `from` on: one pointer per plane, moved past the
    // samples left out.
    const AVSampleFormat format = AVSampleFormat(frame->format);
    const int planes = av_sample_fmt_is_planar(format) ? frame->ch_layout.nb_channels : 1;
    const int step = av_get_bytes_per_sample(format)
                     * (av_sample_fmt_is_planar(format) ? 1 : frame->ch_layout.nb_channels);
    const uint8_t* const* in = frame->extended_data;
    std::vector<const uint8_t*> moved;
    if (from > 0) {
        moved.resize(size_t(std::max(planes, 1)));
        for (int p = 0; p < planes; ++p)
            moved[size_t(p)] = frame->extended_data[p] + qsizetype(from) * step;
        in = moved.data();
    }
    const int m = resampler.Convert(in, count, reinterpret_cast<uint8_t*>(block->data.data()),
                                    int(capacity));
    if (m >= 0) {
        const int size = channels * bytesPerSample * m;
        block->data.resize(size);
        block->sizeBytes = uint64_t(size);
        block->sampleFrames = m;
    }
    return block;
}

// A stream may change its layout, rate or sample format midway: never feed
// the converter planes it was not set up for.
void AudioDecoder::MatchResamplerToBlock(int rate)
{
    const int blockChannels = frame->ch_layout.nb_channels;
    if (!resampler.Accepts(blockChannels, rate, frame->format))
        resampler.Setup(probe::ChannelMaskOrDefault(frame->ch_layout), blockChannels, rate,
                        frame->format);
}

bool AudioDecoder::IsLossyCodec() const
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(audioCodecContext->codec_id);
    return desc && (desc->props & AV_CODEC_PROP_LOSSY);
}

// The rate of the decoded block: its own, else the codec's, else what the
// container or the probe said. 0 only when nothing knows it.
int AudioDecoder::BlockSampleRate() const
{
    if (frame->sample_rate > 0)
        return frame->sample_rate;
    if (audioCodecContext->sample_rate > 0)
        return audioCodecContext->sample_rate;
    const int containerRate = formatContext->streams[streamInfo->streamIndex]->codecpar->sample_rate;
    return containerRate > 0 ? containerRate : std::max(streamInfo->sampleRate, 0);
}

void AudioDecoder::FlushIntoLastBlock()
{
    Block* last = !decodedFrames.empty()    ? &decodedFrames.back()
                  : !backwardFrames.empty() ? &backwardFrames.back()
                                            : nullptr;
    const int pending = resampler.MaxOutput(0);
    if (!last || timesOnly || pending <= 0)
        return;
    AudioFrame& block = *last->frame;
    const qsizetype frameBytes = qsizetype(channels) * bytesPerSample;
    const qsizetype used = block.data.size();
    block.data.resize(used + pending * frameBytes);
    const int flushed =
        resampler.Flush(reinterpret_cast<uint8_t*>(block.data.data()) + used, pending);
    block.data.resize(used + flushed * frameBytes);
    block.sizeBytes = uint64_t(block.data.size());
    block.sampleFrames += flushed;
}

// What the converter still holds when the stream ends (its delay line: a
// fraction of a millisecond when it changes the rate) is the end of the
// audio, so the delivered samples equal a straight conversion of the file.
// It joins the newest block not yet handed on, else follows the last one
// handed on as a block of its own. Chunk joins of backward decoding flush
// where their chunk ends instead (ConvertBlock).
void AudioDecoder::FlushAtStreamEnd()
{
    const int pending = resampler.IsValid() ? resampler.MaxOutput(0) : 0;
    if (timesOnly || pending <= 0)
        return;
    // Backwards, a chunk that ends where a later one begins leaves the
    // converter's tail to it.
    if (!forward && backwardLimitSample >= 0)
        return;
    if (!decodedFrames.empty() || !backwardFrames.empty()) {
        FlushIntoLastBlock();
        return;
    }
    if (!forward)
        return;
    const qsizetype frameBytes = qsizetype(channels) * bytesPerSample;
    QByteArray tail(qsizetype(pending) * frameBytes, Qt::Uninitialized);
    const int flushed = resampler.Flush(reinterpret_cast<uint8_t*>(tail.data()), pending);
    if (flushed <= 0)
        return;
    const int64_t start = nextFrameTime;
    const int64_t end =
        start + std::max<int64_t>(int64_t(double(flushed) / audioSampleRate * 1000000.0), 1);
    auto block = std::make_shared<AudioFrame>(uint64_t(flushed) * uint64_t(frameBytes), start,
                                              end - 1, flushed, false);
    std::memcpy(block->data.data(), tail.constData(), size_t(flushed) * size_t(frameBytes));
    nextFrameTime = end;
    nextFrameSample += flushed;
    decodedFrames.push_back({std::move(block), nextFrameSample - flushed});
}

void AudioDecoder::Seek(int64_t time)
{
    backwardLimitSample = -1;
    anchorStamp = AV_NOPTS_VALUE;
    backwardPreroll = seekPrerollUs;
    SeekTo(time, seekPrerollUs);
}

void AudioDecoder::SeekTo(int64_t time, int64_t preroll)
{
    backwardFrames.clear();
    decodedFrames.clear();
    nextFrameTime = 0;
    nextFrameSample = 0;
    if (!streamInfo || !formatContext)
        return;

    const bool lossyBackward = !forward && IsLossyCodec();
    const int64_t lead = lossyBackward ? WarmupLeadUs() : 0;
    int64_t from = std::max<int64_t>(time - preroll - lead, 0);
    int rc = SeekInput(time, from);
    // Some demuxers cannot search once they have read to the end of the
    // file (raw FLAC after a backward chunk at its end): read it afresh.
    if (rc < 0 && formatContext && ReopenInput())
        rc = SeekInput(time, from);
    // A demuxer's search can fail for some targets only (MPEG program
    // streams whose audio frames span many packets): read from further back,
    // as far as the start, which is always found.
    for (int64_t back = kSeekRetryStepUs; rc < 0 && formatContext && from > 0 && time != kEndOfStream;
         back *= 2) {
        from = std::max<int64_t>(from - back, 0);
        rc = SeekInput(time, from);
    }
    if (rc < 0) {
        Logger::Error("Audio Seek Failed", rc);
        return;
    }
    avcodec_flush_buffers(audioCodecContext.get());
    // Samples the converter still holds belong to the old position.
    resampler.Restart();
    seekTarget = time;
    chunkCounting = false;
    chunkFeeding = false;
    chunkFromStart = from <= 0 && time != std::numeric_limits<int64_t>::max();
    // A lossy codec's first blocks after a seek lack what the blocks before
    // would have carried into them (an overlap, a bit reservoir). Forwards
    // that is heard once; backwards it would be heard at every chunk join,
    // so those blocks only prime the codec and the converter (the chunk reads
    // WarmupLeadUs further back for them), and the next chunk delivers them.
    warmingUp = lossyBackward && from > 0;
    warmupSamples = 0;
    bytesSinceSeek = 0;
    packetsSinceSeek = 0;
}

bool AudioDecoder::ReopenInput()
{
    if (inputFileIndex < 0 || !OpenInput(inputFileIndex))
        return false;
    if (formatContext->nb_streams == 0)
        FindMediaStreamInfo(formatContext.get());
    return streamInfo->streamIndex < int(formatContext->nb_streams);
}

bool AudioDecoder::IsMatroska() const
{
    return formatContext && formatContext->iformat
           && std::strstr(formatContext->iformat->name, "matroska") != nullptr;
}

int AudioDecoder::SeekInput(int64_t time, int64_t from)
{
    if (from <= 0 && time != kEndOfStream && IsMatroska()) {
        // Matroska's search skips the blocks stamped before its first cue
        // point, whose time cannot be negative (Opus's first block, at
        // -3 ms): the file read afresh starts at its first block.
        return ReopenInput() ? 0 : -1;
    }
    if (!formatContext)
        return -1;
    AVFormatContext* fmt = formatContext.get();
    const bool onVideo = syncVideoStreamIndex >= 0
                         && syncVideoStreamIndex < int(fmt->nb_streams);
    const int index = onVideo ? syncVideoStreamIndex : streamInfo->streamIndex;
    int rc = -1;
    if (time == std::numeric_limits<int64_t>::max()) {
        rc = av_seek_frame(fmt, index, std::numeric_limits<int64_t>::max(), AVSEEK_FLAG_BACKWARD);
    } else if (from <= 0) {
        // The start is found on the audio stream itself: a seek by the video
        // stream lands on its first key frame, and a demuxer that skips to
        // that key frame (Matroska) drops the audio stored before it.
        rc = SeekToStart(streamInfo->streamIndex);
        if (rc < 0 && onVideo)
            rc = SeekToStart(index);
    } else if (onVideo) {
        int64_t ts = av_rescale_q(from + std::max<int64_t>(syncVideoStartTime, 0), microseconds,
                                  fmt->streams[index]->time_base);
        if (ts > 0)
            --ts;
        rc = avformat_seek_file(fmt, index, std::numeric_limits<int64_t>::min(), ts, ts, 0);
    } else {
        const int64_t ts =
            av_rescale_q(SaturatingAdd(from, std::max<int64_t>(TimeBaseUs(), 0)),
                         microseconds, fmt->streams[index]->time_base);
        rc = avformat_seek_file(fmt, index, 0, ts, ts, 0);
    }
    return rc;
}

int AudioDecoder::SeekToStart(int avStreamIndex)
{
    AVFormatContext* fmt = formatContext.get();
    // Packets stamped before 0 (an edit list's priming, Vorbis's first
    // packet, which gives no samples but is needed for the next) come first.
    // A file cut without re-encoding keeps the packets from the key frame
    // before its cut, stamped far before 0: the codec is fed all of them
    // (their samples are dropped), as a read from the file's start would,
    // so the search goes to the stream's first indexed packet.
    int64_t first = -1;
    if (avStreamIndex >= 0 && avStreamIndex < int(fmt->nb_streams)) {
        const AVIndexEntry* entry = avformat_index_get_entry(fmt->streams[avStreamIndex], 0);
        if (entry && entry->timestamp != AV_NOPTS_VALUE && entry->timestamp < first)
            first = entry->timestamp;
    }
    int rc = av_seek_frame(fmt, avStreamIndex, first, AVSEEK_FLAG_BACKWARD);
    if (rc < 0)
        rc = av_seek_frame(fmt, avStreamIndex, 0, AVSEEK_FLAG_BACKWARD);
    // A stream whose first stamp is after 0, in a file without an index
    // (a cut Matroska file), has no key frame at or before 0: take the
    // first one after it.
    return rc >= 0 ? rc : av_seek_frame(fmt, avStreamIndex, 0, 0);
}

int64_t AudioDecoder::StampToTime(int64_t stamp) const
{
    return static_cast<int64_t>(double(stamp) * streamTickUs - double(TimeBaseUs()));
}

int64_t AudioDecoder::TimeBaseUs() const
{
    // Container time of the timeline's time 0: the first video picture's
    // (the audio start plus its distance to the video start), or the audio
    // start when there is no video. Block times count from it, so audio and
    // pictures line up whatever time the container starts at (MPEG-TS
    // streams commonly start at 1.4 s).
    return streamInfo->startTime.load() + streamInfo->offsetToVideoStart.load();
}

void AudioDecoder::ScanPass(bool findEnd)
{
    decodeStatus = DecodeStatus::Ok;
    DiscardOtherStreams(streamInfo->streamIndex);
    bool more = true;
    bool found = false;
    while (more && !found) {
        more = ReadPacket();
        DecodePacket();
        av_packet_unref(packet.get());
        for (const Block& b : decodedFrames) {
            if (findEnd) {
                streamInfo->endTime = b.frame->endTime;
            } else if (b.frame->endTime > 0) {
                // Block times count from the time base; the record keeps the
                // stream's own (container) start.
                streamInfo->startTime = b.frame->startTime + TimeBaseUs();
                found = true;
                break;
            }
        }
        decodedFrames.clear();
    }
    EnableAllStreams();
}

void AudioDecoder::ScanStreamTimes()
{
    const int savedSyncIndex = syncVideoStreamIndex;
    const int64_t savedSyncStart = syncVideoStartTime;
    const bool savedForward = forward;
    forward = true;
    timesOnly = true;
    const int videoIndex = source->GetVideoAvStreamIndex();
    const int64_t videoStart = source->GetVideoStartTime();

    SetSyncVideoStream(videoIndex, videoStart);
    Seek(0);
    SetSyncVideoStream(-1, 0);
    ScanPass(false);

    SetSyncVideoStream(videoIndex, videoStart);
    Seek(std::numeric_limits<int64_t>::max());
    SetSyncVideoStream(-1, 0);
    ScanPass(true);

    if (streamInfo->endTime < 0 && videoIndex >= 0) {
        // The audio ends before the last video key frame: look again from
        // the audio stream's own end.
        Seek(std::numeric_limits<int64_t>::max());
        ScanPass(true);
    }
    if (streamInfo->endTime < 0 && source->GetDuration() > 0) {
        // A seek to the end that leaves a codec too few packets to give a
        // block (Vorbis gives none for the first after a seek): look again
        // from a little before the end.
        Seek(std::max<int64_t>(source->GetDuration() - kEndScanLeadUs, 0));
        ScanPass(true);
    }
    if (streamInfo->endTime < 0) {
        Logger::Warning(QString("Failed to set end time for audio stream (%1): %2")
                            .arg(streamInfo->streamIndex)
                            .arg(source->GetFileNameAt(0)));
        streamInfo->endTime = 0;
    }

    timesOnly = false;
    forward = savedForward;
    SetSyncVideoStream(savedSyncIndex, savedSyncStart);
}

void AudioDecoder::ScanAudioStreamTimes(Source* src)
{
    if (!src || src->GetAudioStreamCount() == 0)
        return;
    AudioDecoder decoder;
    const int count = src->GetAudioStreamCount();
    for (int i = 0; i < count; ++i) {
        if (decoder.AvDecoderBase::Open(src, 0, i)) {
            const AudioStreamInfo* info = decoder.streamInfo;
            if (info && (info->endTime < 0 || info->sampleRate <= 0 || info->channels <= 0))
                decoder.ScanStreamTimes();
        }
        decoder.Close();
    }
}
