#include "BenchAudio.h"
#include "BenchVideo.h"

#include "media/AudioDecoder.h"
#include "media/AvParser.h"
#include "media/Source.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

int RunAudioCommand(const QStringList& args)
{
    bool reverse = false;
    QString file;
    if (!ParseReverseAndFile(args, "audio [--reverse] FILE", &reverse, &file))
        return 2;
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(file));
        return 1;
    }
    Source source(QFileInfo(file).absoluteFilePath(), QString(), QUuid());
    AvParser().Parse(&source, 0);
    if (source.GetAudioStreamCount() == 0) {
        std::fprintf(stderr, "no audio to decode in %s\n", qPrintable(file));
        return 1;
    }

    std::vector<std::shared_ptr<AudioFrame>> blocks;
    AudioDecoder decoder;
    QObject::connect(&decoder, &AudioDecoder::AudioFrameDecoded,
                     [&blocks](std::shared_ptr<AudioFrame> block, AudioStreamInfo*) {
                         if (block)
                             blocks.push_back(std::move(block));
                     });
    if (!decoder.Open(&source, 0, 0)) {
        std::fprintf(stderr, "cannot open the audio stream of %s\n", qPrintable(file));
        return 1;
    }
    const AudioStreamInfo* info = source.GetAudioStreamInfo(0, 0);
    decoder.SetForward(!reverse);
    decoder.SetSyncVideoStream(source.GetVideoAvStreamIndex(), source.GetVideoStartTime());
    decoder.Seek(reverse ? std::max<int64_t>(info->endTime, 0) : 0);

    // Every step delivers a block or moves the read position; a stream needs
    // far fewer steps than one per 0.1 ms unless decoding stalls.
    const DecodeStatus last = reverse ? DecodeStatus::StartReached : DecodeStatus::EndReached;
    const int64_t maxSteps = 10000 + std::max<int64_t>(info->endTime, 0) / 100;
    int64_t step = 0;
    while (decoder.DecodeNext() != last) {
        if (++step > maxSteps) {
            std::fprintf(stderr, "audio decoding stalled after %lld steps\n",
                         static_cast<long long>(maxSteps));
            decoder.Close();
            return 1;
        }
    }
    decoder.Close();
    if (reverse)
        std::reverse(blocks.begin(), blocks.end());

    QCryptographicHash md5(QCryptographicHash::Md5);
    long long sampleFrames = 0;
    for (const auto& block : blocks) {
        md5.addData(block->data);
        sampleFrames += block->sampleFrames;
    }
    std::printf("%lld %s\n", sampleFrames, md5.result().toHex().constData());
    return 0;
}
