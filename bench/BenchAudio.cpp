/*
 * Decodes the first audio stream of a file with the engine's own parser and decoder and boils it
 * down to a sample count, an md5 and timings. Plain mode makes one pass and prints count and hash;
 * rate mode makes a forward and a backward pass per round and compares them. Each pass builds its
 * own source and decoder, so the passes share no decoded blocks. The exit code is 2 for bad
 * arguments and 1 for a failed pass or differing samples.
 */
#include "BenchAudio.h"
#include "BenchVideo.h"

#include "media/AudioDecoder.h"
#include "media/AvParser.h"
#include "media/Source.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct AudioPass
{
    // Set only at the very end of a pass; until then the other fields may be defaults or half
    // filled.
    bool ok = false;
    long long sampleFrames = 0;
    QByteArray md5;
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    int64_t streamEnd = 0; // the stream's end time in microseconds
};

// Decodes the first audio stream of the file forwards from its start or
// backwards from its end, timed; the md5 is taken over the samples in time
// order.
AudioPass DecodeAudioStream(const QString& file, bool reverse)
{
    AudioPass pass;
    Source source(QFileInfo(file).absoluteFilePath(), QString(), QUuid());
    AvParser().Parse(&source, 0);
    if (source.GetAudioStreamCount() == 0) {
        std::fprintf(stderr, "no audio to decode in %s\n", qPrintable(file));
        return pass;
    }
    // Blocks are kept whole so that reversing and hashing stay outside the timed part. Declared
    // before the decoder, the vector outlives the connection that writes to it.
    std::vector<std::shared_ptr<AudioFrame>> blocks;
    AudioDecoder decoder;
    QObject::connect(&decoder, &AudioDecoder::AudioFrameDecoded,
                     [&blocks](std::shared_ptr<AudioFrame> block, AudioStreamInfo*) {
                         if (block)
                             blocks.push_back(std::move(block));
                     });
    if (!decoder.Open(&source, 0, 0)) {
        std::fprintf(stderr, "cannot open the audio stream of %s\n", qPrintable(file));
        return pass;
    }
    const AudioStreamInfo* info = source.GetAudioStreamInfo(0, 0);
    // A negative end time becomes 0, which keeps the backward seek target and the step limit from
    // going negative.
    pass.streamEnd = std::max<int64_t>(info->endTime, 0);
    const double cpuBefore = CpuSeconds(false);
    QElapsedTimer timer;
    timer.start();
    decoder.SetForward(!reverse);
    decoder.SetSyncVideoStream(source.GetVideoAvStreamIndex(), source.GetVideoStartTime());
    decoder.Seek(reverse ? pass.streamEnd : 0);

    // Every step delivers a block or moves the read position; a stream needs
    // far fewer steps than one per 0.1 ms unless decoding stalls.
    const DecodeStatus last = reverse ? DecodeStatus::StartReached : DecodeStatus::EndReached;
    // A 2 s stream may take 10000 + 2000000 / 100 = 30000 steps; the constant leaves room when the
    // end time is 0.
    const int64_t maxSteps = 10000 + pass.streamEnd / 100;
    int64_t step = 0;
    while (decoder.DecodeNext() != last) {
        if (++step > maxSteps) {
            std::fprintf(stderr, "audio decoding stalled after %lld steps\n",
                         static_cast<long long>(maxSteps));
            decoder.Close();
            return pass;
        }
    }
    pass.seconds = double(timer.nsecsElapsed()) / 1e9;
    pass.cpuSeconds = CpuSeconds(false) - cpuBefore;
    decoder.Close();
    // Only the order of blocks is turned round, so the hashes agree only if each block already
    // holds its samples in time order.
    if (reverse)
        std::reverse(blocks.begin(), blocks.end());

    QCryptographicHash md5(QCryptographicHash::Md5);
    for (const auto& block : blocks) {
        // Hashing runs on across blocks, so the two directions may cut the stream at different
        // places and still match.
        md5.addData(block->data);
        pass.sampleFrames += block->sampleFrames;
    }
    pass.md5 = md5.result().toHex();
    pass.ok = true;
    return pass;
}

// Needs at least one value; an even count gives the upper middle one, the third smallest of four.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// audio --rate FILE: both directions in turn, LMV_BENCH_ROUNDS rounds.
int RunAudioRate(const QString& file)
{
    // Text that is no number reads as 0 and is raised to 1 round.
    const int rounds = qEnvironmentVariableIsSet("LMV_BENCH_ROUNDS")
                           ? qBound(1, qEnvironmentVariableIntValue("LMV_BENCH_ROUNDS"), 15)
                           : 3;
    std::vector<double> ratios, cpuRatios, forwardSeconds, backwardSeconds, forwardCpu, backwardCpu;
    AudioPass forward, backward;
    for (int round = 0; round < rounds; ++round) {
        // The side that runs first alternates.
        for (int k = 0; k < 2; ++k) {
            // Round 0 runs forward then backward, round 1 backward then forward.
            const bool reverse = (k == 1) != (round % 2 == 1);
            (reverse ? backward : forward) = DecodeAudioStream(file, reverse);
            if (!(reverse ? backward : forward).ok)
                return 1;
        }
        forwardSeconds.push_back(forward.seconds);
        backwardSeconds.push_back(backward.seconds);
        forwardCpu.push_back(forward.cpuSeconds);
        backwardCpu.push_back(backward.cpuSeconds);
        // Times are inverse to speed: 2 s forward and 4 s backward give 0.5.
        ratios.push_back(forward.seconds / backward.seconds);
        cpuRatios.push_back(backward.cpuSeconds / std::max(forward.cpuSeconds, 1e-6));
    }
    const double streamSeconds = double(forward.streamEnd) / 1e6;
    // Both variables hold the last round's passes here.
    const bool same = forward.sampleFrames == backward.sampleFrames && forward.md5 == backward.md5;
    std::printf("sample_frames forward=%lld backward=%lld same_samples=%s\n", forward.sampleFrames,
                backward.sampleFrames, same ? "yes" : "no");
    std::printf("forward_x_realtime=%.1f backward_x_realtime=%.1f forward_cpu_seconds=%.3f "
                "backward_cpu_seconds=%.3f\n",
                streamSeconds / Median(forwardSeconds), streamSeconds / Median(backwardSeconds),
                Median(forwardCpu), Median(backwardCpu));
    std::printf("reverse_ratio=%.3f\ncpu_ratio=%.3f\n", Median(ratios), Median(cpuRatios));
    return same ? 0 : 1;
}

} // namespace

int RunAudioCommand(const QStringList& args)
{
    if (args.size() == 2 && args[0] == QLatin1String("--rate")) {
        if (!QFileInfo::exists(args[1])) {
            std::fprintf(stderr, "no such file: %s\n", qPrintable(args[1]));
            return 1;
        }
        return RunAudioRate(args[1]);
    }
    bool reverse = false;
    QString file;
    if (!ParseReverseAndFile(args, "audio [--reverse | --rate] FILE", &reverse, &file))
        return 2;
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(file));
        return 1;
    }
    const AudioPass pass = DecodeAudioStream(file, reverse);
    if (!pass.ok)
        return 1;
    std::printf("%lld %s\n", pass.sampleFrames, pass.md5.constData());
    return 0;
}
