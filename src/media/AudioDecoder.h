#pragma once

#include "media/AudioFrame.h"
#include "media/AudioResampler.h"
#include "media/AvDecoderBase.h"
#include "media/FfmpegPtr.h"
#include "media/StreamInfo.h"

#include <cstdint>
#include <deque>
#include <memory>

// Decodes one audio stream of one media file into blocks of the global audio
// format (48 kHz, 2 interleaved float channels), forwards in stream order or
// backwards newest block first, from any seek position. When the media also
// has video, seeks are made on that video stream (the sync stream), except
// the seek to the start, which goes by the audio stream itself.
//
// Threads: created, used and destroyed on one thread (the audio-decode
// worker, or the parse thread for the time scan); its signals reach the decode
// loop on that same thread. It writes the scanned start and end times of its
// stream record (shared words of the Source's record).
class AudioDecoder : public AvDecoderBase
{
    Q_OBJECT

public:
    AudioDecoder();
    ~AudioDecoder() override;

    bool Open(Source* source, int fileIndex, int streamIndex) override;
    bool OpenStream(int fileIndex, int streamIndex) override;
    void CloseAudioCodec() override;

    void SetSyncVideoStream(int avStreamIndex, int64_t startTime);
    void SetForward(bool isForward) { forward = isForward; }
    bool IsForward() const { return forward; }

    DecodeStatus DecodeNext();
    void Seek(int64_t time);

    // Fills the start and end times (and a missing rate or channel count) of
    // every audio stream of file 0 that probing left undetermined.
    static void ScanAudioStreamTimes(Source* source);

signals:
    void ProcessEventsRequested();
    // A null block marks the end of the stream (forward) or its start
    // (backward).
    void AudioFrameDecoded(std::shared_ptr<AudioFrame> frame, AudioStreamInfo* streamInfo);

private:
    // A converted block with its first sample's position in the stream's own
    // sample count (input rate), which backward decoding trims against.
    struct Block {
        std::shared_ptr<AudioFrame> frame;
        int64_t startSample = 0;
        int64_t outStart = 0; // backwards: output position of its first sample
        bool runsInto = false; // backwards: runs into the audio already delivered
    };

    DecodeStatus DecodeForward();
    DecodeStatus DecodeBackward();
    // Reads the next packet of the open stream into packet; false at the end
    // of the file (packet is then the end-of-file marker).
    bool ReadPacket();
    void DecodePacket();
    void MatchSkipToCodecRate();
    // Converts the decoded block at time and sample position sample, both
    // advanced past it; a packet's stamp (not AV_NOPTS_VALUE) first sets the
    // position and is then used up.
    void ConvertBlock(int64_t& time, int64_t& sample, int64_t& stamp);
    int BlockSampleRate() const;
    bool IsLossyCodec() const;
    // Converts count samples of the decoded block from sample `from` on into
    // a block of times start to end (null when it cannot be converted).
    std::shared_ptr<AudioFrame> ConvertSamples(int from, int count, int rate, int64_t start,
                                               int64_t end);
    void MatchResamplerToBlock(int rate);
    void SetupResampler();
    // Appends what the converter still holds to the newest block not yet
    // handed on (backwards: of the chunk being filled).
    void FlushIntoLastBlock();
    // At the end of the stream the converter's held tail ends the audio.
    void FlushAtStreamEnd();
    void SeekTo(int64_t time, int64_t preroll);
    // Seeks the input for a seek to time that reads from `from`; the
    // FFmpeg result.
    int SeekInput(int64_t time, int64_t from);
    // Seeks to the start of the file by the given container stream.
    int SeekToStart(int avStreamIndex);
    // Opens the input again, read from its start; false when it cannot be
    // (the input is then closed).
    bool ReopenInput();
    bool IsMatroska() const;
    void ScanStreamTimes();
    void ScanPass(bool findEnd);
    int64_t TimeBaseUs() const;
    // A stamp of the stream's time base as a block time (from TimeBaseUs).
    int64_t StampToTime(int64_t stamp) const;
    void DeliverBlocks();

    AudioStreamInfo* streamInfo = nullptr;
    double streamTickUs = 0.0;
    int channels;
    int sampleRate;
    int sampleFormat;
    int bytesPerSample;
    AvFramePtr frame;
    AudioResampler resampler;
    AvPacketPtr packet;
    bool drained = false;
    bool packetHasOwnStamp = false; // the packet being decoded (see DecodePacket)
    int64_t packetsSinceSeek = 0;
    int lastBlockRate = 0;          // the codec's rate, from the blocks it gave
    int64_t nextFrameTime = 0;
    int64_t nextFrameSample = 0;
    bool busy = false;
    bool forward = true;
    int64_t seekTarget = 0;
    int syncVideoStreamIndex = -1;
    int64_t syncVideoStartTime = 0;
    std::deque<Block> decodedFrames;
    std::deque<Block> backwardFrames; // oldest first
    // Backward decoding (AudioDecoderBackward.cpp). Positions count from
    // the stream's first sample: input samples at the block's rate, output
    // samples at the player's rate.
    // The position (from the packets' stamps, as Block::startSample) where
    // the audio already delivered begins; a chunk after a re-seek ends at
    // the block there (-1 after a seek from outside).
    int64_t backwardLimitSample = -1;
    int64_t backwardLimitOut = -1; // the same in output samples
    bool reachedBackwardLimit = false;
    bool endedAtLimitBlock = false; // the chunk ended at the packet where that audio begins
    // How far before a backward re-seek the read starts; grows when a seek
    // lands after the audio already delivered.
    int64_t backwardPreroll = 100000;
    static constexpr int64_t maxBackwardPrerollUs = 10000000;
    // The chunk being read: its count of decoded samples from the stream's
    // first, whether the converter is fed yet, and the position its
    // delivered blocks start from.
    bool chunkCounting = false;
    bool chunkFromStart = false; // the chunk's seek went to the start of the file
    int64_t chunkInPos = 0;
    int64_t chunkFirstStamp = 0;
    int64_t chunkFirstInPos = 0;
    bool chunkFeeding = false;
    int64_t chunkOutPos = 0; // output position of the converter's next sample
    int64_t chunkDeliverFrom = 0;
    // The later chunk's first block: its stamp (AV_NOPTS_VALUE for none) and
    // position, which set this chunk's count right when it decodes it.
    int64_t anchorStamp = AV_NOPTS_VALUE;
    int64_t anchorInPos = 0;
    // Backwards, after a seek of a lossy codec, the blocks that only warm the
    // codec up and are not delivered (see SeekTo and WarmupDone).
    bool warmingUp = false;
    int64_t warmupSamples = 0;     // samples of the blocks skipped so far
    int64_t bytesSinceSeek = 0;    // packet bytes sent to the codec since the seek
    int64_t packetBytesBefore = 0; // of those, sent before the packet being decoded
    bool WarmupDone(int blockSamples);
    int64_t WarmupLeadUs() const;
    bool IsBitReservoirCodec() const;
    void ConvertBackwardBlock(int64_t start, int64_t end, int64_t startSample, int rate);
    void AnchorChunk();
    void CutChunkEnd();
    int64_t StreamStartSample(int rate) const;
    int64_t ChunkStartPosition(int64_t startSample, int blockSamples, int rate) const;
    // The time scan needs block times only, not converted samples.
    bool timesOnly = false;
};
