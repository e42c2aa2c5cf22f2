#include "media/AudioDecoder.h"

#include "app/Logger.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/StreamProbeRules.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// from + base without overflow ("the end" is the largest time).
int64_t SaturatingAdd(int64_t from, int64_t base)
{
    return from > std::numeric_limits<int64_t>::max() - base ? std::numeric_limits<int64_t>::max()
                                                             : from + base;
}

constexpr int64_t seekPrerollUs = 100000;
// Largest block converted: about 87 s of output, far beyond any codec's.
constexpr int64_t maxBlockSampleFrames = int64_t(1) << 22;
constexpr AVRational microseconds{1, 1000000};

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
    if (stamp != AV_NOPTS_VALUE)
        time = static_cast<int64_t>(double(stamp) * streamTickUs - double(TimeBaseUs()));

    // An empty packet (the end-of-file marker) starts draining the codec.
    int rc = avcodec_send_packet(ctx, packet.get());
    if (rc < 0 && rc != AVERROR_EOF)
        return; // refused: skipped silently
    for (;;) {
        rc = avcodec_receive_frame(ctx, frame.get());
        if (rc == AVERROR_EOF) {
            drained = true;
            break;
        }
        if (rc < 0)
            break;
        ConvertBlock(time, sample, stamp);
        av_frame_unref(frame.get());
    }
}

void AudioDecoder::ConvertBlock(int64_t& time, int64_t& sample, int64_t& stamp)
{
    AVCodecContext* ctx = audioCodecContext.get();
    const int n = frame->nb_samples;
    const int rate = BlockSampleRate();
    if (n <= 0 || rate <= 0)
        return;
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

    // Backwards, a chunk decoded after a re-seek stops where the audio
    // already delivered begins.
    int keep = n;
    bool endsChunk = false;
    if (!forward && backwardLimitSample >= 0) {
        if (startSample >= backwardLimitSample) {
            if (!reachedBackwardLimit)
                FlushIntoLastBlock(); // the chunk ended on a block boundary
            reachedBackwardLimit = true;
            return;
        }
        if (startSample + n >= backwardLimitSample) {
            // Positions come from the packets' stamps: in a coarse time base
            // (Matroska's milliseconds) an overlap within one tick is
            // rounding between neighbouring blocks, not audio heard twice.
            const AVRational tb = formatContext->streams[streamInfo->streamIndex]->time_base;
            const int64_t tickSamples = tb.den > 0 ? int64_t(rate) * tb.num / tb.den : 0;
            if (startSample + n - backwardLimitSample >= std::max<int64_t>(tickSamples, 1))
                keep = static_cast<int>(backwardLimitSample - startSample);
            reachedBackwardLimit = true;
            endsChunk = true;
        }
    }
    const int64_t keptEnd =
        keep == n ? end : start + static_cast<int64_t>(double(keep) / rate * 1000000.0);

    if (streamInfo->channels <= 0 || streamInfo->sampleRate <= 0) {
        // Probing could not describe the stream; the codec can now.
        streamInfo->sampleRate = ctx->sample_rate;
        streamInfo->sampleFormat = ctx->sample_fmt;
        streamInfo->channels = ctx->ch_layout.nb_channels;
        streamInfo->channelLayoutMask = probe::ChannelMaskOrDefault(ctx->ch_layout);
        SetupResampler();
    }

    if (warmingUp) {
        // The seek to the end lands where the container says (the last few
        // packets, or the sync stream's last key frame): its first block only.
        warmingUp = seekTarget != std::numeric_limits<int64_t>::max() && !WarmupDone(n);
        if (!forward && start + TimeBaseUs() != streamInfo->startTime.load()) {
            PrimeResampler(keep);
            return;
        }
        warmingUp = false; // the stream's first block has nothing before it
    }

    if (timesOnly) {
        decodedFrames.push_back(
            {std::make_shared<AudioFrame>(0, start, keptEnd - 1, keep, true), startSample});
        return;
    }

    MatchResamplerToBlock(rate);

    // The block that ends a backward chunk also takes what the converter
    // still holds, so rate-converted audio loses nothing at chunk joins.
    const int64_t capacity = AudioResampler::OutputCapacity(keep, rate)
                             + (endsChunk ? resampler.MaxOutput(keep) : 0);
    // A hostile stream (a rate of a few hertz, a huge block) must not make
    // the sizes below wrap around.
    if (capacity > maxBlockSampleFrames) {
        Logger::Error(QString("Failed to convert audio block of %1 samples at %2 Hz")
                          .arg(keep)
                          .arg(rate));
        return;
    }
    const int bytes = av_samples_get_buffer_size(nullptr, channels, int(capacity),
                                                 AVSampleFormat(sampleFormat), 1);
    if (bytes <= 0)
        return;
    auto block = std::make_shared<AudioFrame>(uint64_t(bytes), start, keptEnd - 1, keep, false);
    if (resampler.IsValid()) {
        int m = resampler.Convert(frame->extended_data, keep,
                                  reinterpret_cast<uint8_t*>(block->data.data()), int(capacity));
        if (m > 0 && primedHeldBack > 0) {
            const int drop = int(std::min<int64_t>(primedHeldBack, m));
            const qsizetype frameBytes = qsizetype(channels) * bytesPerSample;
            std::memmove(block->data.data(), block->data.data() + drop * frameBytes, (m - drop) * frameBytes);
            m -= drop;
            primedHeldBack -= drop;
        }
        if (m >= 0) {
            if (endsChunk)
                m += resampler.Flush(reinterpret_cast<uint8_t*>(block->data.data())
                                         + qsizetype(m) * channels * bytesPerSample,
                                     int(capacity) - m);
            const int size = channels * bytesPerSample * m;
            block->data.resize(size);
            block->sizeBytes = uint64_t(size);
            block->sampleFrames = m;
        }
    } else {
        Logger::Error("Audio resample fallback not implemented.");
    }
    decodedFrames.push_back({std::move(block), startSample});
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

// An MPEG layer III frame may take its data from up to 511 bytes of the
// frames before it (the bit reservoir).
bool AudioDecoder::IsBitReservoirCodec() const
{
    const AVCodecID id = audioCodecContext->codec_id;
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP3ADU || id == AV_CODEC_ID_MP3ON4;
}

namespace {
constexpr int64_t kReservoirBytes = 511;
}

// Whether the codec is warm after skipping a block of blockSamples. Every
// lossy codec overlaps each block into the next, so at least one block is
// skipped, and as many as the codec's seek pre-roll asks (Opus: 80 ms). A
// bit-reservoir codec is warm only after the block of a packet sent when the
// reservoir's bytes had gone before it, and the overlap of one more.
bool AudioDecoder::WarmupDone(int blockSamples)
{
    warmupSamples += blockSamples;
    const AVCodecParameters* par = formatContext->streams[streamInfo->streamIndex]->codecpar;
    return warmupSamples >= std::max(par->seek_preroll, 1)
           && (!IsBitReservoirCodec() || packetBytesBefore >= kReservoirBytes);
}

// How much further back a backward chunk of a lossy codec reads, so that
// its warm-up blocks still leave the usual pre-roll before its target.
int64_t AudioDecoder::WarmupLeadUs() const
{
    const AVCodecParameters* par = formatContext->streams[streamInfo->streamIndex]->codecpar;
    const int rate = par->sample_rate > 0 ? par->sample_rate : audioSampleRate;
    int64_t lead = av_rescale(std::max(par->seek_preroll, 0), 1000000, rate);
    if (IsBitReservoirCodec()) {
        const int64_t frameUs = av_rescale(1152, 1000000, rate);
        lead += 2 * frameUs
                + (par->bit_rate > 0 ? av_rescale(kReservoirBytes * 8, 1000000, par->bit_rate) : 200000);
    }
    return std::min<int64_t>(lead, 1000000);
}

bool AudioDecoder::IsLossyCodec() const
{
    const AVCodecDescriptor* desc = avcodec_descriptor_get(audioCodecContext->codec_id);
    return desc && (desc->props & AV_CODEC_PROP_LOSSY);
}

// Runs a block that is not delivered through the converter, so the block
// after it converts as it does when decoded straight through.
void AudioDecoder::PrimeResampler(int sampleFrames)
{
    const int rate = BlockSampleRate();
    MatchResamplerToBlock(rate);
    const int64_t capacity = AudioResampler::OutputCapacity(sampleFrames, rate);
    if (!resampler.IsValid() || capacity > maxBlockSampleFrames)
        return;
    QByteArray scratch(qsizetype(capacity) * channels * bytesPerSample, Qt::Uninitialized);
    const int m = resampler.Convert(frame->extended_data, sampleFrames,
                                    reinterpret_cast<uint8_t*>(scratch.data()), int(capacity));
    // The converter holds back the last few samples of a rate change; those
    // of this block would come out in front of the next one.
    if (m >= 0 && rate > 0)
        primedHeldBack += std::max<int64_t>(
            av_rescale_rnd(sampleFrames, audioSampleRate, rate, AV_ROUND_UP) - m, 0);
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

DecodeStatus AudioDecoder::DecodeBackward()
{
    if (backwardFrames.empty() && busy) {
        reachedBackwardLimit = false;
        DecodeStatus status = DecodeStatus::Ok;
        for (;;) {
            status = DecodeForward();
            for (Block& b : decodedFrames)
                backwardFrames.push_back(std::move(b));
            decodedFrames.clear();
            if (reachedBackwardLimit) {
                status = DecodeStatus::Ok;
                break;
            }
            if (!backwardFrames.empty() && backwardFrames.back().frame->endTime >= seekTarget) {
                // A chunk that holds the stream's last block ends the audio:
                // it takes the converter's tail, as decoding forwards does.
                const int64_t streamEnd = streamInfo->endTime.load();
                if (streamEnd >= 0 && backwardFrames.back().frame->endTime >= streamEnd)
                    FlushIntoLastBlock();
                break;
            }
            if (status == DecodeStatus::EndReached) {
                if (!backwardFrames.empty())
                    status = DecodeStatus::Ok;
                break;
            }
            emit ProcessEventsRequested();
            if (!busy || forward)
                break;
        }
        decodeStatus = status;

        if (backwardFrames.empty() && reachedBackwardLimit) {
            // Nothing lies before the oldest block delivered: unless the seek
            // landed late (a coarse index), that block was the first.
            if (backwardPreroll < maxBackwardPrerollUs && seekTarget - backwardPreroll > 0) {
                backwardPreroll *= 10;
                SeekTo(seekTarget, backwardPreroll);
                return decodeStatus;
            }
            emit AudioFrameDecoded(nullptr, streamInfo);
            decodeStatus = DecodeStatus::StartReached;
            return decodeStatus;
        }
    }

    if (!busy) {
        backwardFrames.clear();
        return decodeStatus;
    }
    if (backwardFrames.empty())
        return decodeStatus;

    Block block = std::move(backwardFrames.back());
    backwardFrames.pop_back();
    const int64_t blockStart = block.frame->startTime;
    emit AudioFrameDecoded(block.frame, streamInfo);
    if (blockStart + TimeBaseUs() == streamInfo->startTime.load()) {
        emit AudioFrameDecoded(nullptr, streamInfo);
        decodeStatus = DecodeStatus::StartReached;
        return decodeStatus;
    }
    if (backwardFrames.empty()) {
        backwardLimitSample = block.startSample;
        backwardPreroll = seekPrerollUs;
        SeekTo(blockStart - 1, seekPrerollUs);
    }
    return decodeStatus;
}

void AudioDecoder::Seek(int64_t time)
{
    backwardLimitSample = -1;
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

    AVFormatContext* fmt = formatContext.get();
    const bool lossyBackward = !forward && IsLossyCodec();
    const int64_t lead = lossyBackward ? WarmupLeadUs() : 0;
    const int64_t from = std::max<int64_t>(time - preroll - lead, 0);
    const bool onVideo = syncVideoStreamIndex >= 0
                         && syncVideoStreamIndex < int(fmt->nb_streams);
    const int index = onVideo ? syncVideoStreamIndex : streamInfo->streamIndex;
    int rc;
    if (time == std::numeric_limits<int64_t>::max()) {
        rc = av_seek_frame(fmt, index, std::numeric_limits<int64_t>::max(), AVSEEK_FLAG_BACKWARD);
    } else if (from <= 0) {
        rc = av_seek_frame(fmt, index, 0, AVSEEK_FLAG_BACKWARD);
        // A stream whose first stamp is after 0, in a file without an index
        // (a cut Matroska file), has no key frame at or before 0: take the
        // first one after it.
        if (rc < 0)
            rc = av_seek_frame(fmt, index, 0, 0);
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
    if (rc < 0) {
        Logger::Error("Audio Seek Failed", rc);
        return;
    }
    avcodec_flush_buffers(audioCodecContext.get());
    // Samples the converter still holds belong to the old position.
    resampler.Restart();
    primedHeldBack = 0;
    seekTarget = time;
    // A lossy codec's first blocks after a seek lack what the blocks before
    // would have carried into them (an overlap, a bit reservoir). Forwards
    // that is heard once; backwards it would be heard at every chunk join,
    // so those blocks only prime the codec and the converter (the chunk reads
    // WarmupLeadUs further back for them), and the next chunk delivers them.
    warmingUp = lossyBackward && from > 0;
    warmupSamples = 0;
    bytesSinceSeek = 0;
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
