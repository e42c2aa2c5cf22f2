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
// has video, seeks are made on that video stream (the sync stream).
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
    };

    DecodeStatus DecodeForward();
    DecodeStatus DecodeBackward();
    // Reads the next packet of the open stream into packet; false at the end
    // of the file (packet is then the end-of-file marker).
    bool ReadPacket();
    void DecodePacket();
    // Converts the decoded block at time and sample position sample, both
    // advanced past it; a packet's stamp (not AV_NOPTS_VALUE) first sets the
    // position and is then used up.
    void ConvertBlock(int64_t& time, int64_t& sample, int64_t& stamp);
    int BlockSampleRate() const;
    bool IsLossyCodec() const;
    void PrimeResampler(int sampleFrames);
    void MatchResamplerToBlock(int rate);
    void SetupResampler();
    // Appends what the converter still holds to the newest block not yet
    // handed on (backwards: of the chunk being filled).
    void FlushIntoLastBlock();
    // At the end of the stream the converter's held tail ends the audio.
    void FlushAtStreamEnd();
    void SeekTo(int64_t time, int64_t preroll);
    void ScanStreamTimes();
    void ScanPass(bool findEnd);
    int64_t TimeBaseUs() const;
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
    int64_t nextFrameTime = 0;
    int64_t nextFrameSample = 0;
    bool busy = false;
    bool forward = true;
    int64_t seekTarget = 0;
    int syncVideoStreamIndex = -1;
    int64_t syncVideoStartTime = 0;
    std::deque<Block> decodedFrames;
    std::deque<Block> backwardFrames; // oldest first
    // Backward decoding: the first sample of the oldest block delivered so
    // far; blocks of later chunks are cut there so no audio is delivered
    // twice (-1 after a seek from outside).
    int64_t backwardLimitSample = -1;
    bool reachedBackwardLimit = false;
    // How far before a backward re-seek the read starts; grows when a seek
    // lands after the audio already delivered.
    int64_t backwardPreroll = 100000;
    static constexpr int64_t maxBackwardPrerollUs = 10000000;
    // Backwards, after a seek of a lossy codec, the blocks that only warm the
    // codec up and are not delivered (see SeekTo and WarmupDone).
    bool warmingUp = false;
    int64_t warmupSamples = 0;     // samples of the blocks skipped so far
    int64_t bytesSinceSeek = 0;    // packet bytes sent to the codec since the seek
    int64_t packetBytesBefore = 0; // of those, sent before the packet being decoded
    bool WarmupDone(int blockSamples);
    int64_t WarmupLeadUs() const;
    bool IsBitReservoirCodec() const;
    // Output samples of a skipped block that the converter still held back;
    // they are dropped from the front of the next converted block.
    int64_t primedHeldBack = 0;
    // The time scan needs block times only, not converted samples.
    bool timesOnly = false;
};
