#pragma once

#include "media/AvDecoderBase.h"

// Probes one file of a Source: the container's duration and tags, one record
// per audio and video stream (codec, timing, language and title, sizes, pixel
// format, colours, rotation, aspect, frame rate), then lets the decoders scan
// the precise start and end times, reconciles the source's duration with
// them and announces the result (Source::Parsed the first time, Updated
// afterwards).
//
// Threads: a local object made for one probe on the caller's thread (the
// parse worker for file 0, an image-sequence pool thread for a further file).
// It fills each record locally and hands it to the Source whole; nothing is
// left open when Parse returns.
class AvParser : public AvDecoderBase
{
    Q_OBJECT

public:
    AvParser();

    // Probes file fileIndex of the source; a null source does nothing.
    void Parse(Source* source, int fileIndex);
    // The video end scan may use the codec's frame threads
    // (VideoDecoder::ScanVideoStartTimes); off by default. Before Parse.
    void SetEndScanThreads(bool enabled) { endScanThreads = enabled; }
    // The container part of the probe: open, stream info, duration, tags and
    // one record per audio and video stream.
    void FindStreamInfo(int fileIndex);
    // Append and fill one record for container stream avStreamIndex.
    void ParseAudioStream(int fileIndex, int avStreamIndex);
    void ParseVideoStream(int fileIndex, int avStreamIndex);

    // The parser opens its codecs itself.
    bool OpenStream(int fileIndex, int streamIndex) override;

private:
    // A default, invalid video record, so every probed file of an image
    // sequence keeps a video record at index 0.
    void AppendPlaceholderVideoRecord(int fileIndex);
    int64_t ContainerDuration();
    void ReconcileDuration(int fileIndex);

    bool endScanThreads = false;
};
