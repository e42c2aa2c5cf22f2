#include "media/AudioDecoder.h"

#include "app/Logger.h"
#include "media/AudioBlockGrid.h"
#include "media/MediaTime.h"

#include <algorithm>
#include <limits>
#include <numeric>

// Backward decoding: chunks read forwards from a seek before the audio
// already delivered, handed on newest block first. Every block a chunk hands
// on is the block decoding forwards gives, samples and times, so the chunks
// join without a seam:
// - a lossy codec first decodes blocks that only warm it up (an overlap, a
//   bit reservoir);
// - the converter (a rate change has a filter history and a phase) is fed
//   from an input position on the grid where input and output samples meet
//   as they do decoding forwards from the stream's first sample (at 44.1 kHz
//   every 147 input samples, 160 output samples), and the blocks of a margin
//   after it only fill its history;
// - the chunk ends before the block where the later chunk began: no tail is
//   flushed at a join, the later block already took it.
// Positions count decoded samples from the chunk's first block. Where the
// stamps are coarser than a sample (Matroska's milliseconds) the count is
// set right at a block the later chunk also decoded (its anchor).

namespace {

constexpr int64_t seekPrerollUs = 100000;
constexpr int64_t kReservoirBytes = 511;
// A chunk delivers blocks only after the converter has been fed this many
// output samples' worth: far beyond its filter's reach at any rate.
constexpr int64_t kConverterMarginSamples = 256;

} // namespace

// An MPEG layer III frame may take its data from up to 511 bytes of the
// frames before it (the bit reservoir).
bool AudioDecoder::IsBitReservoirCodec() const
{
    const AVCodecID id = audioCodecContext->codec_id;
    return id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP3ADU || id == AV_CODEC_ID_MP3ON4;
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

DecodeStatus AudioDecoder::DecodeBackward()
{
    if (backwardFrames.empty() && busy) {
        reachedBackwardLimit = false;
        endedAtLimitBlock = false;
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
            // A chunk after a re-seek ends at the block where the audio
            // already delivered begins (reachedBackwardLimit), not by time.
            if (backwardLimitSample < 0 && !backwardFrames.empty()
                && backwardFrames.back().frame->endTime >= seekTarget) {
                // A chunk that holds the stream's last block ends the audio:
                // it takes the converter's tail, as decoding forwards does.
                const int64_t streamEnd = streamInfo->endTime.load();
                if (streamEnd < 0 || seekTarget < streamEnd) {
                    if (streamEnd >= 0 && backwardFrames.back().frame->endTime >= streamEnd)
                        FlushIntoLastBlock();
                    break;
                }
                // A chunk read for the end of the stream reads on to the end
                // of the file: a codec with a delay gives its last block
                // only when drained (FlushAtStreamEnd adds the tail then).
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
        CutChunkEnd();
        if (!backwardFrames.empty())
            AnchorChunk();

        if (backwardFrames.empty() && !reachedBackwardLimit && backwardLimitSample < 0
            && status == DecodeStatus::EndReached) {
            // The read from the end gave nothing to deliver (a seek to the
            // last packets, whose blocks only warm the codec up): read the
            // end again from further back.
            const int64_t streamEnd = streamInfo->endTime.load();
            const int64_t maxTime = std::numeric_limits<int64_t>::max();
            if (streamEnd > 0 && (seekTarget == maxTime || backwardPreroll < maxBackwardPrerollUs)) {
                if (seekTarget != maxTime)
                    backwardPreroll *= 10;
                SeekTo(streamEnd, backwardPreroll);
                decodeStatus = DecodeStatus::Ok;
                return decodeStatus;
            }
            // Nothing decodes near the end: the stream gives no audio
            // backwards (an end marker rather than a loop of empty reads).
            emit AudioFrameDecoded(nullptr, streamInfo);
            decodeStatus = DecodeStatus::StartReached;
            return decodeStatus;
        }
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
        backwardLimitOut = block.outStart;
        backwardPreroll = seekPrerollUs;
        SeekTo(blockStart - 1, seekPrerollUs);
    }
    return decodeStatus;
}

// The stream's first sample at the given rate: positions count from it.
int64_t AudioDecoder::StreamStartSample(int rate) const
{
    return av_rescale(streamInfo->startTime.load(), rate, 1000000);
}

// The position of a chunk's first block from its stamp. Stamps coarser than
// a sample (Matroska's milliseconds) are set on the grid the codec's blocks
// start on when one is within a tick: every block but the first and the
// last is as long as this one, or (Vorbis) starts on a multiple of a quarter
// of the short window. The grid must be wider than the rounding of a stamp
// (half a tick, and a sample) on both sides.
int64_t AudioDecoder::ChunkStartPosition(int64_t startSample, int blockSamples, int rate) const
{
    const int64_t pos = startSample - StreamStartSample(rate);
    const AVStream* stream = formatContext->streams[streamInfo->streamIndex];
    const AVRational tb = stream->time_base;
    const int64_t tickSamples = tb.den > 0 ? av_rescale(rate, tb.num, tb.den) : 0;
    const int64_t grid = audioblockgrid::BlockGrid(stream->codecpar, blockSamples);
    if (tickSamples <= 1 || grid <= tickSamples + 2 || pos <= 0)
        return pos;
    const int64_t snapped = (pos + grid / 2) / grid * grid;
    return std::abs(snapped - pos) <= tickSamples ? snapped : pos;
}

// The chunk's first block anchors the positions of the chunk before it.
void AudioDecoder::AnchorChunk()
{
    if (!chunkCounting)
        return;
    anchorStamp = chunkFirstStamp;
    anchorInPos = chunkFirstInPos;
}

void AudioDecoder::ConvertBackwardBlock(int64_t start, int64_t end, int64_t startSample, int rate)
{
    const int n = frame->nb_samples;
    const int64_t limitSample = backwardLimitSample;
    const int64_t limitOut = backwardLimitOut;
    // After a seek into a container packet that holds several frames
    // (MPEG program streams), the first ones read may be stamped from a
    // frame's tail the seek landed in, one frame late each: positions are
    // counted from the first block of a packet with its own stamp.
    if (!chunkCounting && !packetHasOwnStamp && !(chunkFromStart && startSample <= StreamStartSample(rate)))
        return;
    if (limitSample >= 0) {
        // The packet where the audio already delivered begins gives the same
        // position in every chunk that reads it; a block after it (PCM is
        // cut wherever a seek lands) ends the chunk once the converter has
        // given everything before that audio.
        if (reachedBackwardLimit)
            return; // a later block of the packet that ended the chunk
        if (startSample == limitSample) {
            // Everything this chunk decoded runs up to that packet without
            // a gap: nothing is cut.
            reachedBackwardLimit = true;
            endedAtLimitBlock = true;
            return;
        }
        if (startSample > limitSample && chunkFeeding && chunkOutPos >= limitOut) {
            reachedBackwardLimit = true;
            return;
        }
    }

    // The stream's first block, read from the start of the file: a seek
    // that lands on it from later may have passed blocks the codec needs
    // before it (AAC's priming block, an edit list's skipped audio).
    // (Its time may differ from the recorded start by a microsecond's
    // rounding of a 90 kHz stamp: it then takes the recorded start.)
    const int64_t streamStart = streamInfo->startTime.load() - TimeBaseUs();
    bool first = chunkFromStart && std::abs(start - streamStart) <= 1;
    if (first)
        start = streamStart;
    // A codec trims its leading samples (Opus pre-skip) only the first time
    // it decodes: read again from the start, those samples come out in
    // front of the stream's first and are dropped here.
    int lead = 0;
    if (chunkFromStart && !chunkCounting && !first) {
        const int64_t before = StreamStartSample(rate) - startSample;
        if (before > 0 && before < n) {
            // The codec's own count where it has one: coarse stamps round it.
            // (The codec's delay counts at its own rate; the container's
            // padding may count at the rate it names, Opus's input rate.)
            const int padding = audioCodecContext->delay > 0
                                    ? audioCodecContext->delay
                                    : formatContext->streams[streamInfo->streamIndex]->codecpar->initial_padding;
            lead = padding > 0 && padding < n && std::abs(padding - before) <= n / 8 ? padding : int(before);
            first = true;
            start = streamStart;
        }
    }
    if (!chunkCounting) {
        chunkCounting = true;
        chunkInPos = first ? -lead : ChunkStartPosition(startSample, n, rate);
        chunkFirstStamp = frame->pts;
        chunkFirstInPos = chunkInPos;
    } else if (frame->pts != AV_NOPTS_VALUE && frame->pts == anchorStamp) {
        // Moves the count by whole grid steps only, so output positions
        // stay whole numbers.
        const int64_t step = rate / std::gcd<int64_t>(rate, audioSampleRate);
        const int64_t delta = (anchorInPos - chunkInPos) / step * step;
        chunkInPos += delta;
        chunkFirstInPos += delta;
        chunkDeliverFrom += delta;
        if (chunkFeeding) {
            const int64_t outDelta = av_rescale(delta, audioSampleRate, rate);
            chunkOutPos += outDelta;
            for (Block& b : backwardFrames)
                b.outStart += outDelta;
            for (Block& b : decodedFrames)
                b.outStart += outDelta;
        }
        anchorStamp = AV_NOPTS_VALUE; // used up
    }
    const int64_t inPos = chunkInPos;
    chunkInPos += n;

    if (limitSample >= 0 && !chunkFeeding && inPos >= 0
        && av_rescale(inPos, audioSampleRate, rate) >= limitOut) {
        reachedBackwardLimit = true; // the seek landed after the audio delivered
        return;
    }

    if (warmingUp) {
        // The seek to the end lands where the container says (the last few
        // packets, or the sync stream's last key frame): its first block only.
        warmingUp = seekTarget != std::numeric_limits<int64_t>::max() && !WarmupDone(n);
        if (!first)
            return; // it only warms the codec up
        warmingUp = false; // the stream's first block has nothing before it
    }

    int skip = 0;
    if (!chunkFeeding) {
        // Feed the converter from the next grid position, where input and
        // output samples meet as they do decoding forwards from the start.
        const int64_t step = rate / std::gcd<int64_t>(rate, audioSampleRate);
        const int64_t aligned =
            first ? inPos + lead : (inPos >= 0 ? (inPos + step - 1) / step : inPos / step) * step;
        if (aligned - inPos >= n)
            return;
        skip = int(aligned - inPos);
        chunkFeeding = true;
        chunkOutPos = av_rescale(aligned, audioSampleRate, rate);
        const int64_t margin =
            rate == audioSampleRate ? 0 : av_rescale(kConverterMarginSamples, rate, audioSampleRate) + 1;
        chunkDeliverFrom = first ? aligned : aligned + margin;
        resampler.Restart();
    }

    MatchResamplerToBlock(rate);
    std::shared_ptr<AudioFrame> block = ConvertSamples(skip, n - skip, rate, start, end);
    if (!block)
        return;
    const int64_t outStart = chunkOutPos;
    const int64_t outEnd = outStart + block->sampleFrames;
    chunkOutPos = outEnd;
    // Blocks before the margin only fill the converter's history.
    if ((skip > 0 && !first) || inPos + lead < chunkDeliverFrom)
        return;

    // A block that runs into the audio already delivered (not merely
    // rounding of millisecond stamps between neighbouring blocks) is cut
    // where that audio begins once the chunk is read (CutChunkEnd): the
    // positions may still be set right at the later chunk's first block.
    bool runsInto = false;
    if (limitSample >= 0) {
        const AVRational tb = formatContext->streams[streamInfo->streamIndex]->time_base;
        const int64_t tickSamples = tb.den > 0 ? int64_t(rate) * tb.num / tb.den : 0;
        runsInto = startSample > limitSample
                   || startSample + n - limitSample >= std::max<int64_t>(tickSamples, 1);
    }
    decodedFrames.push_back({std::move(block), startSample, outStart, runsInto});
}

// Cuts the end of a chunk that did not end at the packet where the audio
// already delivered begins (PCM is cut wherever a seek lands): its blocks
// that run into that audio end where it begins, in output samples.
void AudioDecoder::CutChunkEnd()
{
    if (backwardLimitSample < 0 || endedAtLimitBlock)
        return;
    const int64_t limitOut = backwardLimitOut;
    while (!backwardFrames.empty() && backwardFrames.back().runsInto) {
        Block& last = backwardFrames.back();
        AudioFrame& block = *last.frame;
        if (last.outStart >= limitOut) {
            backwardFrames.pop_back();
            continue;
        }
        const int64_t keep = limitOut - last.outStart;
        if (keep < block.sampleFrames) {
            block.data.truncate(qsizetype(keep) * channels * bytesPerSample);
            block.sampleFrames = int(keep);
            block.sizeBytes = uint64_t(block.data.size());
            // It ends just before the block delivered last (the chunk's
            // seek target is that block's start - 1).
            block.endTime = std::max(block.startTime, seekTarget);
        }
        break;
    }
}
