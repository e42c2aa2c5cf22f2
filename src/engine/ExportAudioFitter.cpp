#include "engine/ExportAudioFitter.h"

#include "engine/AudioStretcher.h"
#include "engine/PlaybackTypes.h"
#include "media/MediaTime.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t kFrameBytes = AudioSampleFrameBytes();
// A span whose sound and pictures differ by at most this many sample frames
// (10 ms) is copied: no one hears or sees the difference, and the stretcher
// is spared.
constexpr int64_t kCopyToleranceFrames = audioSampleRate / 100;
// Silence fed after a stretched span's last input to push its end out of the
// stretcher's look-ahead: in blocks of this many frames, at most this many
// blocks (about 5.5 s of input; the look-ahead is a few thousand frames).
constexpr int64_t kFlushBlockFrames = 4096;
constexpr int kMaxFlushBlocks = 64;

double Seconds(int64_t frames)
{
    return double(frames) / audioSampleRate;
}

} // namespace

std::vector<ExportAudioFitter::Span> ExportAudioFitter::PlanSpans(
    const QList<int>& clipFrameCounts, const std::function<int64_t(int)>& frameToTime, int startFrame,
    int endFrame, int rateNum, int rateDen)
{
    if (rateNum <= 0 || rateDen <= 0 || startFrame < 0 || endFrame < startFrame || !frameToTime)
        return {};
    // Span edges: the range's first frame, every clip start inside the
    // range, the frame after the range.
    std::vector<int> edges{startFrame};
    int64_t clipStart = 0;
    for (int count : clipFrameCounts) {
        if (clipStart > startFrame && clipStart <= endFrame && clipStart != edges.back())
            edges.push_back(int(clipStart));
        clipStart += std::max(count, 0);
    }
    edges.push_back(endFrame + 1);

    const int64_t rangeStart = frameToTime(startFrame);
    // Sample frames from the range's start to a frame's start, on the
    // timeline and in the movie. Never backwards: a frame the track cannot
    // place starts where the last one did.
    int64_t lastInput = 0;
    auto inputAt = [&](int frame) {
        const int64_t time = frameToTime(frame);
        if (time >= rangeStart)
            lastInput = std::max(lastInput, TimeToAudioBytes(time - rangeStart) / kFrameBytes);
        return lastInput;
    };
    auto outputAt = [&](int frame) {
        // Exact for every rate whose product stays below 2^53.
        return int64_t(std::floor(double(frame - startFrame) * audioSampleRate * rateDen / rateNum));
    };

    std::vector<Span> spans;
    spans.reserve(edges.size() - 1);
    int64_t inputEdge = inputAt(edges.front());
    int64_t outputEdge = outputAt(edges.front());
    for (size_t i = 1; i < edges.size(); ++i) {
        const int64_t nextInput = inputAt(edges[i]);
        const int64_t nextOutput = outputAt(edges[i]);
        spans.push_back({nextInput - inputEdge, nextOutput - outputEdge});
        inputEdge = nextInput;
        outputEdge = nextOutput;
    }
    return spans;
}

ExportAudioFitter::Fit ExportAudioFitter::FitOf(const Span& span)
{
    if (std::llabs(span.outputFrames - span.inputFrames) <= kCopyToleranceFrames)
        return Fit::Copy;
    if (span.inputFrames <= 0 || span.outputFrames <= 0)
        return Fit::CopyOutOfRange;
    const double speed = double(span.inputFrames) / double(span.outputFrames);
    if (speed < double(minPlaybackSpeed) || speed > double(maxPlaybackSpeed))
        return Fit::CopyOutOfRange;
    return Fit::Stretch;
}

ExportAudioFitter::ExportAudioFitter(std::vector<Span> plannedSpans)
    : spans(std::move(plannedSpans))
{
    for (Span& span : spans) {
        span.inputFrames = std::max<int64_t>(span.inputFrames, 0);
        span.outputFrames = std::max<int64_t>(span.outputFrames, 0);
        inputBytes += span.inputFrames * kFrameBytes;
        outputBytes += span.outputFrames * kFrameBytes;
    }
    BeginSpan();
}

ExportAudioFitter::~ExportAudioFitter() = default;

QStringList ExportAudioFitter::TakeWarnings()
{
    QStringList taken;
    taken.swap(warnings);
    return taken;
}

void ExportAudioFitter::AddInput(const QByteArray& bytes)
{
    CompleteEmptySpans();
    QByteArray joined;
    const QByteArray* piece = &bytes;
    if (!partialFrame.isEmpty()) {
        joined = partialFrame + bytes;
        partialFrame.clear();
        piece = &joined;
    }
    const int64_t frames = piece->size() / kFrameBytes;
    const int64_t rest = piece->size() - frames * kFrameBytes;
    const char* data = piece->constData();
    int64_t done = 0;
    while (done < frames && !IsInputComplete()) {
        const int64_t n = std::min(frames - done, spans[spanIndex].inputFrames - spanIn);
        FeedSpan(data + done * kFrameBytes, n);
        done += n;
        inputTaken += n * kFrameBytes;
        CompleteEmptySpans();
    }
    if (rest > 0 && !IsInputComplete())
        partialFrame = piece->right(qsizetype(rest));
}

int64_t ExportAudioFitter::TakeOutput(QByteArray* out, int64_t maxBytes)
{
    int64_t left = std::max<int64_t>(maxBytes, 0) / kFrameBytes * kFrameBytes;
    int64_t given = 0;
    while (left > 0 && !queue.empty()) {
        Piece& front = queue.front();
        int64_t n = 0;
        if (front.silentBytes > 0) {
            n = std::min(left, front.silentBytes);
            if (out)
                out->append(qsizetype(n), '\0');
            front.silentBytes -= n;
            if (front.silentBytes == 0)
                queue.pop_front();
        } else {
            n = std::min<int64_t>(left, front.bytes.size());
            if (out)
                out->append(front.bytes.constData(), qsizetype(n));
            if (n == front.bytes.size())
                queue.pop_front();
            else
                front.bytes.remove(0, qsizetype(n));
        }
        left -= n;
        given += n;
    }
    queuedBytes -= given;
    takenBytes += given;
    return given;
}

void ExportAudioFitter::CompleteEmptySpans()
{
    // A span whose input is all in is finished at once, also one that takes
    // none.
    while (!IsInputComplete() && spanIn >= spans[spanIndex].inputFrames)
        FinishSpan();
}

void ExportAudioFitter::BeginSpan()
{
    spanIn = 0;
    spanOut = 0;
    if (IsInputComplete())
        return;
    const Span& span = spans[spanIndex];
    spanFit = FitOf(span);
    if (spanFit == Fit::Stretch) {
        if (!stretcher)
            stretcher = std::make_unique<AudioStretcher>();
        stretcher->SetPlaybackMultiplier(float(double(span.inputFrames) / double(span.outputFrames)));
        stretcher->Reset();
    } else if (spanFit == Fit::CopyOutOfRange) {
        warnings << QStringLiteral("[WARNING] The sound of a clip lasts %1 s and its pictures %2 s in "
                                   "the export: too far apart to fit, the sound is copied and %3")
                        .arg(Seconds(span.inputFrames), 0, 'f', 3)
                        .arg(Seconds(span.outputFrames), 0, 'f', 3)
                        .arg(span.inputFrames > span.outputFrames ? QStringLiteral("cut short")
                                                                  : QStringLiteral("followed by silence"));
    }
}

void ExportAudioFitter::FeedSpan(const char* data, int64_t frames)
{
    if (frames <= 0)
        return;
    spanIn += frames;
    if (spanFit != Fit::Stretch) {
        QueueSound(data, std::min(frames, spans[spanIndex].outputFrames - spanOut));
        return;
    }
    stretcher->AddInput(QByteArray::fromRawData(data, qsizetype(frames * kFrameBytes)));
    stretcher->Process();
    TakeStretched();
}

void ExportAudioFitter::FinishSpan()
{
    const Span& span = spans[spanIndex];
    if (spanFit == Fit::Stretch) {
        // The stretcher holds the span's last input back until it has seen
        // what follows: silence, so the span ends on its own sound.
        const QByteArray silence(qsizetype(kFlushBlockFrames * kFrameBytes), '\0');
        for (int block = 0; block < kMaxFlushBlocks && spanOut < span.outputFrames; ++block) {
            stretcher->AddInput(silence);
            stretcher->Process();
            TakeStretched();
        }
    }
    QueueSilence(span.outputFrames - spanOut);
    ++spanIndex;
    BeginSpan();
}

void ExportAudioFitter::TakeStretched()
{
    QByteArray bytes;
    const int64_t frames = stretcher->TakeOutput(&bytes, spans[spanIndex].outputFrames - spanOut);
    if (frames > 0)
        QueueSound(bytes.constData(), frames);
}

void ExportAudioFitter::QueueSound(const char* data, int64_t frames)
{
    if (frames <= 0)
        return;
    queue.push_back({QByteArray(data, qsizetype(frames * kFrameBytes)), 0});
    spanOut += frames;
    queuedBytes += frames * kFrameBytes;
}

void ExportAudioFitter::QueueSilence(int64_t frames)
{
    if (frames <= 0)
        return;
    if (!queue.empty() && queue.back().silentBytes > 0)
        queue.back().silentBytes += frames * kFrameBytes;
    else
        queue.push_back({QByteArray(), frames * kFrameBytes});
    spanOut += frames;
    queuedBytes += frames * kFrameBytes;
}
