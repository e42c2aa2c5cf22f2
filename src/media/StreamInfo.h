#pragma once

#include "media/StableList.h"

#include "media/SharedValue.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <utility>

// Value records describing the files and streams of a Source. Probing fills
// them (container, codecs, colours, rates); the decoders' time scans complete
// the start and end times; the decode loop accumulates seek corrections.
//
// Threads: a record is filled by the one thread that probes its file (the
// parse worker, or an image-sequence pool thread) and handed to the Source
// whole (Source::SetAudioStreamInfo / SetVideoStreamInfo). Fields marked
// "shared" keep changing after that - by the time scans on the probing thread
// or a decoder's thread and by the decode loops - while other threads read
// them; they are SharedValue words. All other fields are written once, before
// the Source announces the file (Parsed / Updated), and only read afterwards.

// Error state of a source and of each of its files.
enum class SourceError : int {
    None = 0,
    FilesNotFound = 1,
    ParsingFailed = 2, // never assigned; keeps its text
    OpenInputFailed = 3,
    StreamInfoFailed = 4,
};

struct AudioStreamInfo
{
    bool isValid = false;
    int streamIndex = -1; // AVStream index in the container
    QString codecName;
    SharedValue<int64_t> startTime = 0; // shared: written by the audio scan
    SharedValue<int64_t> endTime = -1;  // shared: last time unit, -1 until scanned
    int channels = 0;
    uint64_t channelLayoutMask = 0;
    bool isPlanar = false;
    int bytesPerSample = 0;
    int sampleRate = 0;
    int sampleFormat = 0; // AVSampleFormat of the codec
    int initialPadding = 0;
    int extradataSize = 0;
    // shared: first video start minus this stream's start, set after the scans
    SharedValue<int64_t> offsetToVideoStart = 0;
    // shared: seek correction, added to by the audio decode loops (any decode
    // thread using the source), read by them when seeking
    SharedValue<int64_t> seekOffset = 0;
    QMap<QString, QString> metadata;
    QString language;
    QString languageName;
    QString title;
};

struct VideoStreamInfo
{
    bool isValid = false;
    int streamIndex = -1; // AVStream index in the container
    int fileIndex = -1;   // index into Source's files
    QString codecName;
    // shared: last time unit, min(streamEndTime, source duration); -1 until scanned
    SharedValue<int64_t> endTime = -1;
    SharedValue<int64_t> streamEndTime = -1; // shared: end of the last frame, from the scan
    int width = 0;
    int height = 0;
    int rotation = 0; // degrees, display matrix, truncated toward zero
    QString pixelFormatName;
    bool isYuv = false;
    bool isYuv422 = false;
    bool isYuv444 = false;
    bool isBt709 = false;
    bool isBt2020 = false;
    bool isPq = false;
    bool isLinear = false;
    int componentCount = 0;
    int bitsPerPixel = 0;
    float sampleAspectRatio = 0.0f; // 1.0 or the stream's ratio once probed
    QString colorPrimaries;
    QString colorTransfer;
    QString colorSpace;
    QString colorRange;
    SharedValue<int64_t> startTime = -1; // shared: first frame time, from the scan
    // shared: seek correction, added to by the video decode loops, read when seeking
    SharedValue<int64_t> seekOffset = 0;
    double frameDuration = 0.0; // µs from the unrounded rate; -1 for image sequences
    double frameRate = 0.0;     // rounded to 3 decimals; -1 for image sequences
    int frameRateNum = 1;       // exact rational rate, e.g. 24000/1001
    int frameRateDen = 1;
    SharedValue<int> frameCount = 0; // shared: set by the video scan (1 per image file)
    int codecDelay = 0;
    int paddedWidth = 0; // width rounded up to 8 for YUV movies
    float displayAspectRatio = 0.0f;
    QMap<QString, QString> metadata;
};

// One file of a source. The Source sizes its list of these once, when it is
// built, and never resizes it. The stream lists are stable lists: appending a
// record never moves the ones before it, so a VideoStreamInfo* held by a frame or a
// decoder stays valid for the life of the Source.
struct SourceFileRecord
{
    QString path;
    // shared: set by the probing thread, read by the GUI and decoder threads
    SharedValue<bool> isParsed = false;
    // shared: written by the probe and by any decoder that opens the file
    SharedValue<SourceError> error = SourceError::None;
    int frameNumber = -1; // number in an image file's name, -1 otherwise
    QMap<QString, QString> metadata;
    // An empty list (most frames of a long sequence) allocates nothing.
    StableList<AudioStreamInfo> audioStreams;
    StableList<VideoStreamInfo> videoStreams;
};

// The exact fraction of a frame rate given as a decimal number: whole rates
// give n/1, the NTSC family (23.976, 29.97, 59.94, ...) gives n*1000/1001,
// any other rate its closest fraction with a denominator of at most 1001.
// A rate that is not positive gives 0/1.
std::pair<int, int> FrameRateToFraction(double frameRate);
