#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class AudioStretcher;

// Fits the sound of a movie export to its pictures.
//
// A movie shows every frame of the exported range for one frame of the
// export's rate, while the timeline plays each clip at its own rate: a clip
// of another rate lasts longer or shorter in the movie than on the timeline,
// where its sound keeps its real length. The fitter cuts the range into
// spans, one per clip the range touches, takes the range's sound as the
// timeline plays it (real time, read front to back, in pieces of any size)
// and gives out each span's sound fitted to the time its pictures take in the
// movie, so the sound is in step with the pictures at every clip:
// - a span whose sound is within 10 ms of its pictures is copied, then cut
//   or padded with silence at its end (every span of a timeline of one rate);
// - any other span is stretched to its pictures' length with the
//   pitch-keeping stretcher (AudioStretcher, restarted for each span, its
//   last input followed by silence until the span is complete);
// - a span that would need a speed outside the stretcher's range (0.1x to
//   4x) is copied, cut or padded, with a warning.
// Span edges lie at whole sample frames of the range's running time on the
// timeline and in the movie, so no rounding adds up over many clips.
//
// The fitted sound waits in a queue until taken; silence is queued as a
// length and made only as it is taken, so a long padded span never lies in
// memory whole.
//
// Lives on the audio export task's thread, which makes every call.
class ExportAudioFitter
{
public:
    // One stretch of the range: its sound on the timeline and the time its
    // pictures take in the movie, in sample frames (48 kHz).
    struct Span
    {
        int64_t inputFrames = 0;
        int64_t outputFrames = 0;
    };
    enum class Fit { Copy, Stretch, CopyOutOfRange };

    // Spans of the range startFrame..endFrame (inclusive) of a track whose
    // clips have the given frame counts, in order. frameToTime gives a
    // frame's start on the timeline in microseconds (frames past the last
    // clip extrapolated by it); the movie runs at rateNum/rateDen frames a
    // second. Empty when the rate or the range is not valid.
    static std::vector<Span> PlanSpans(const QList<int>& clipFrameCounts,
                                       const std::function<int64_t(int)>& frameToTime,
                                       int startFrame, int endFrame, int rateNum, int rateDen);
    static Fit FitOf(const Span& span);

    explicit ExportAudioFitter(std::vector<Span> spans);
    ~ExportAudioFitter();
    ExportAudioFitter(const ExportAudioFitter&) = delete;
    ExportAudioFitter& operator=(const ExportAudioFitter&) = delete;

    const std::vector<Span>& GetSpans() const { return spans; }
    // The whole range's sound: what it takes and what it gives, in bytes of
    // the global audio format.
    int64_t GetInputBytes() const { return inputBytes; }
    int64_t GetOutputBytes() const { return outputBytes; }
    // Input still wanted; 0 once every span is complete.
    int64_t GetRemainingInputBytes() const { return inputBytes - inputTaken; }
    bool IsInputComplete() const { return spanIndex >= spans.size(); }
    // Fitted sound waiting to be taken, and all taken so far.
    int64_t GetQueuedBytes() const { return queuedBytes; }
    int64_t GetTakenBytes() const { return takenBytes; }

    // Takes the next piece of the timeline's sound (a trailing partial
    // sample frame waits for the next piece) and queues the fitted sound
    // ready so far; a span's end is queued as soon as its last input is in.
    // Input beyond the range is ignored. An empty piece completes the spans
    // that take no input.
    void AddInput(const QByteArray& bytes);
    // Appends at most maxBytes of the queued sound (whole sample frames);
    // returns the count appended.
    int64_t TakeOutput(QByteArray* out, int64_t maxBytes);
    // One line per span copied for want of a speed, since the last call.
    QStringList TakeWarnings();

private:
    // A piece of the queue: sound, or silence of a length.
    struct Piece
    {
        QByteArray bytes;
        int64_t silentBytes = 0;
    };

    void CompleteEmptySpans();
    void BeginSpan();
    void FeedSpan(const char* data, int64_t frames);
    void FinishSpan();
    // Queues at most the current span's missing output of the stretcher's.
    void TakeStretched();
    void QueueSound(const char* data, int64_t frames);
    void QueueSilence(int64_t frames);

    std::vector<Span> spans;
    int64_t inputBytes = 0;
    int64_t outputBytes = 0;
    int64_t inputTaken = 0; // bytes, whole sample frames
    size_t spanIndex = 0;
    int64_t spanIn = 0;  // sample frames of the current span taken
    int64_t spanOut = 0; // sample frames of the current span queued
    Fit spanFit = Fit::Copy;
    QByteArray partialFrame; // a trailing partial sample frame of the last piece
    std::unique_ptr<AudioStretcher> stretcher; // made for the first stretched span
    std::deque<Piece> queue;
    int64_t queuedBytes = 0;
    int64_t takenBytes = 0;
    QStringList warnings;
};
