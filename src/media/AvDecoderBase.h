#pragma once

#include "media/DecodeStatus.h"
#include "media/FfmpegPtr.h"

#include <QObject>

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
    explicit AvDecoderBase(QObject* parent = nullptr);
    ~AvDecoderBase() override;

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
    Source* source = nullptr; // not owned
    FormatContextPtr formatContext;
    CodecContextPtr audioCodecContext;
    const AVCodec* audioCodec = nullptr;
    CodecContextPtr videoCodecContext;
    const AVCodec* videoCodec = nullptr;
    DecodeStatus decodeStatus = DecodeStatus::Ok;

private:
    int OpenCodec(int avStreamIndex, bool isVideo, CodecContextPtr& context,
                  const AVCodec*& codec);
};
