#pragma once

#include "media/CodecFramePool.h"
#include "media/DecodeStatus.h"
#include "media/FfmpegPtr.h"
#include "platform/LiveCounter.h"

#include <QObject>

#include <atomic>
#include <memory>

class Source;

// Common base of everything that reads a media file through FFmpeg: the probe,
// the audio decoder and the video decoder. Owns the open input and one audio
// and one video codec context, and gives subclasses the shared steps: open
// one file of a Source, pick and open a stream, switch the reading of other
// streams off and on, close everything again.
//
// Threads: created, used and destroyed on one thread (a decode or parse
// worker's); takes no lock. It writes the Source's error words from that
// thread. Failures are logged ("Failed to ...") and returned as false or -1.
class AvDecoderBase : public QObject
{
    Q_OBJECT

public:
    // What the video codec's frame threads may allocate: a picture whose
    // bytes times the frame threads pass the budget is refused (the codec
    // reports a decode error) and remembered, so the decoder can reopen the
    // codec with fewer threads (pictureThreadLimit) and decode again.
    // Written by the codec's threads (in its buffer callback), read and reset
    // by the decoder's thread.
    struct PictureBudget
    {
        std::atomic<int> frameThreads{1}; // of the open codec; set before it decodes
        std::atomic<bool> refused{false};
        std::atomic<int> width{0};
        std::atomic<int> height{0};
        std::atomic<int> format{-1};
        // The large pictures' buffers of the open codec.
        CodecFramePool frames;
    };

    explicit AvDecoderBase(QObject* parent = nullptr);
    ~AvDecoderBase() override;
    // The decoders alive in the process, on every thread (tests and measures).
    static int LiveCount() { return ::LiveCounter<AvDecoderBase>::Get(); }

    // Closes what was open and opens file fileIndex of the source with the
    // subclass's stream. A null source only closes (and returns true).
    virtual bool Open(Source* source, int fileIndex, int streamIndex);
    // Opens the subclass's kind of stream; streamIndex indexes the file's
    // stream records, negative meaning the best stream.
    virtual bool OpenStream(int fileIndex, int streamIndex) = 0;
    virtual void CloseAudioCodec();
    virtual void CloseVideoCodec();

    void Close();
    bool OpenInput(int fileIndex);
    void CloseInput();
    DecodeStatus GetDecodeStatus() const { return decodeStatus; }

    // Open the decoder of a container stream (negative: the best stream of
    // that kind). Return the container stream index opened, or -1.
    int OpenAudioStream(int avStreamIndex);
    int OpenVideoStream(int avStreamIndex);

    // Reading returns only the given stream's packets (an index that is not a
    // stream of the file discards every stream) / every stream again.
    void DiscardOtherStreams(int avStreamIndex);
    void EnableAllStreams();

    Source* GetSource() const { return source; }
    AVFormatContext* GetFormatContext() const { return formatContext.get(); }

protected:
    // An intra-only codec that can decode one picture on many threads.
    static bool CanSliceThread(const AVCodec* codec);

    // Video codecs that CanSliceThread open with slice threads instead of
    // frame threads: no picture is held back until as many packets as
    // threads were sent, which short backward chunks need.
    bool preferSliceThreads = false;
    // One codec thread: for the probe's time scans, which decode a few
    // pictures, while other probes run beside them (a codec's own frame
    // threads would only add their set-up, times every parse at once).
    bool singleCodecThread = false;
    // Frame threads the video codec opens with at most (0: as many as fit
    // the memory budget for the stream's declared size).
    int pictureThreadLimit = 0;
    std::unique_ptr<PictureBudget> pictureBudget = std::make_unique<PictureBudget>();
    Source* source = nullptr; // not owned
    int inputFileIndex = -1;  // of the open input
    FormatContextPtr formatContext;
    CodecContextPtr audioCodecContext;
    const AVCodec* audioCodec = nullptr;
    CodecContextPtr videoCodecContext;
    const AVCodec* videoCodec = nullptr;
    DecodeStatus decodeStatus = DecodeStatus::Ok;

private:
    int OpenCodec(int avStreamIndex, bool isVideo, CodecContextPtr& context,
                  const AVCodec*& codec);
    void DropSizeClaim(AVCodecContext* context);
    void ReportDroppedSizeClaim(const AVCodecParameters* parameters);

    ::LiveCounter<AvDecoderBase> live; // made and ended on the decoder's thread
    bool sizeClaimReported = false; // the refused size claim was logged (once per object)
};
