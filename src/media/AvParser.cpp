#include "media/AvParser.h"

#include "app/Logger.h"
#include "app/StartupStages.h"
#include "media/AudioDecoder.h"
#include "media/MediaInput.h"
#include "media/MediaTime.h"
#include "media/Source.h"
#include "media/StreamProbeRules.h"
#include "media/VideoDecoder.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Keeps two threads from probing the same file of a source at once (the
// parse worker and an image-sequence pool thread can both reach a file that
// is not parsed yet): the second waits for the first, then finds the file
// parsed and leaves its records alone.
class FileProbeClaim
{
public:
    FileProbeClaim(const Source* source, int fileIndex) : key(source, fileIndex)
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [this] {
            if (!probing.count(key))
                return true;
            waited = true;
            return false;
        });
        probing.insert(key);
    }
    ~FileProbeClaim()
    {
        {
            std::lock_guard lock(mutex);
            probing.erase(key);
        }
        done.notify_all();
    }
    FileProbeClaim(const FileProbeClaim&) = delete;
    FileProbeClaim& operator=(const FileProbeClaim&) = delete;

    bool waited = false;

private:
    std::pair<const Source*, int> key;
    static inline std::mutex mutex;
    static inline std::condition_variable done;
    static inline std::set<std::pair<const Source*, int>> probing;
};

} // namespace

// Probing only reads what opening a codec fills in; it decodes nothing, so
// the codec gets no threads of its own. Parses run many at once (one per
// core): a set of frame threads started and torn down per file would cost
// more than the probe.
AvParser::AvParser()
{
    singleCodecThread = true;
}

bool AvParser::OpenStream(int, int)
{
    return false;
}

void AvParser::Parse(Source* src, int fileIndex)
{
    if (!src)
        return;
    FileProbeClaim claim(src, fileIndex);
    if (claim.waited && src->IsFileParsedAt(fileIndex))
        return; // probed by the thread we waited for
    source = src;
    FindStreamInfo(fileIndex);
    CloseInput(); // the scans open the file themselves
    startupstages::Mark("probe-done");

    VideoDecoder::ScanVideoStartTimes(source, endScanThreads);
    startupstages::Mark("video-scan-done");
    AudioDecoder::ScanAudioStreamTimes(source);
    startupstages::Mark("audio-scan-done");

    ReconcileDuration(fileIndex);
    source->NotifyParsed();
    Close();
}

void AvParser::FindStreamInfo(int fileIndex)
{
    if (!source)
        return;
    const bool isSequence = source->IsImageSequence();
    if (!OpenInput(fileIndex)) {
        if (isSequence)
            AppendPlaceholderVideoRecord(fileIndex);
        return;
    }

    AVFormatContext* fmt = formatContext.get();
    const int rc = FindMediaStreamInfo(fmt);
    if (rc < 0) {
        CloseInput();
        source->SetFileErrorAt(fileIndex, SourceError::StreamInfoFailed);
        source->SetError(SourceError::StreamInfoFailed);
        Logger::Error(QString("Failed to find stream information for \"%1\"")
                          .arg(source->GetFileNameAt(fileIndex)),
                      rc);
        // A sequence file without stream information still needs its record.
        if (isSequence)
            AppendPlaceholderVideoRecord(fileIndex);
        return;
    }

    if (!isSequence)
        source->SetDuration(ContainerDuration());
    source->SetFileMetadataAt(fileIndex, probe::CopyTags(fmt->metadata));

    int videoRecords = 0;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        switch (fmt->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            ParseVideoStream(fileIndex, int(i));
            ++videoRecords;
            break;
        case AVMEDIA_TYPE_AUDIO:
            ParseAudioStream(fileIndex, int(i));
            break;
        default:
            break;
        }
    }
    // An image file that opens as something without pictures (a sound file
    // named like a frame, say) is a frame without a picture.
    if (isSequence && videoRecords == 0)
        AppendPlaceholderVideoRecord(fileIndex);

    source->SetFileParsedAt(fileIndex);
    if (!isSequence)
        source->SetError(SourceError::None);
}

// The container's duration less one microsecond, -1 when unknown. A
// container that gives none (a render still being written, a live
// recording, a copy cut short) is as long as the packets that are there.
int64_t AvParser::ContainerDuration()
{
    AVFormatContext* fmt = formatContext.get();
    if (fmt->duration >= 1)
        return fmt->duration - 1;
    // A raw stream has no times of its own to measure.
    if (fmt->iformat->flags & AVFMT_NOTIMESTAMPS)
        return -1;
    const int64_t end = ScanPacketsEnd(fmt);
    // Nothing else reads this input: the stream parsers only open codecs.
    return end >= 1 ? end - 1 : -1;
}

void AvParser::AppendPlaceholderVideoRecord(int fileIndex)
{
    // A missing file is probed again each time it is asked for: one
    // placeholder is enough.
    if (!source->GetVideoStreamInfo(fileIndex, 0))
        source->AppendVideoStreamInfo(fileIndex);
}

void AvParser::ParseAudioStream(int fileIndex, int avStreamIndex)
{
    if (!source || !formatContext || avStreamIndex < 0
        || avStreamIndex >= int(formatContext->nb_streams))
        return;
    const int recordIndex = source->AppendAudioStreamInfo(fileIndex);
    if (recordIndex < 0)
        return;
    if (OpenAudioStream(avStreamIndex) < 0) {
        Logger::Error(QString("Failed to open audio stream at index %1 for parsing.")
                          .arg(avStreamIndex));
        CloseAudioCodec();
        return;
    }

    const AVCodecContext* ctx = audioCodecContext.get();
    const AVStream* stream = formatContext->streams[avStreamIndex];
    AudioStreamInfo info;
    info.streamIndex = avStreamIndex;
    info.codecName = audioCodec && audioCodec->name ? QString::fromUtf8(audioCodec->name)
                                                    : QString();
    info.channels = ctx->ch_layout.nb_channels;
    info.channelLayoutMask = probe::ChannelMaskOrDefault(ctx->ch_layout);
    info.isPlanar = av_sample_fmt_is_planar(ctx->sample_fmt) != 0;
    info.bytesPerSample = av_get_bytes_per_sample(ctx->sample_fmt);
    info.sampleRate = ctx->sample_rate;
    info.sampleFormat = ctx->sample_fmt;
    info.initialPadding = ctx->initial_padding;
    info.extradataSize = ctx->extradata_size;
    info.isValid = true;

    info.metadata = probe::CopyTags(stream->metadata);
    const auto language = info.metadata.constFind(QStringLiteral("language"));
    if (language != info.metadata.constEnd()) {
        info.language = *language;
        info.languageName = probe::LanguageName(*language);
    }
    // Untitled tracks are numbered by their position among the file's audio
    // records: Track 1, Track 2, ... in container order.
    const auto title = info.metadata.constFind(QStringLiteral("title"));
    info.title = title != info.metadata.constEnd() ? *title
                                                   : QString("Track %1").arg(recordIndex + 1);

    source->SetAudioStreamInfo(fileIndex, recordIndex, info);
    CloseAudioCodec();
}

void AvParser::ParseVideoStream(int fileIndex, int avStreamIndex)
{
    if (!source || !formatContext || avStreamIndex < 0
        || avStreamIndex >= int(formatContext->nb_streams))
        return;
    const int recordIndex = source->AppendVideoStreamInfo(fileIndex);
    if (recordIndex < 0)
        return;
    if (OpenVideoStream(avStreamIndex) < 0) {
        Logger::Error(QString("Failed to open video stream at index %1 for parsing: %2")
                          .arg(avStreamIndex)
                          .arg(source->GetFileName()));
        CloseVideoCodec();
        return;
    }

    const AVCodecContext* ctx = videoCodecContext.get();
    const AVStream* stream = formatContext->streams[avStreamIndex];
    const bool isSequence = source->IsImageSequence();
    VideoStreamInfo info;
    info.streamIndex = avStreamIndex;
    info.fileIndex = fileIndex;
    info.codecName = videoCodec && videoCodec->name ? QString::fromUtf8(videoCodec->name)
                                                    : QString();
    info.width = ctx->width;
    info.height = ctx->height;
    info.rotation = probe::DisplayRotation(stream);

    const probe::PixelFormatTraits pixels = probe::DescribePixelFormat(ctx->pix_fmt);
    if (pixels.name.isEmpty()) {
        Logger::Error(QString("Unsupported video codec: %1").arg(info.codecName));
        source->SetVideoStreamInfo(fileIndex, recordIndex, info); // stays invalid
        CloseVideoCodec();
        return;
    }
    info.pixelFormatName = pixels.name;
    info.isYuv = pixels.isYuv;
    info.isYuv422 = pixels.isYuv422;
    info.isYuv444 = pixels.isYuv444;
    info.componentCount = pixels.componentCount;
    info.bitsPerPixel = pixels.bitsPerPixel;

    const probe::ColourNames colours =
        probe::NameColours(ctx->color_primaries, ctx->color_trc, ctx->colorspace, ctx->color_range);
    info.colorPrimaries = colours.primaries;
    info.colorTransfer = colours.transfer;
    info.colorSpace = colours.space;
    info.colorRange = colours.range;
    const probe::ColourDecision decision = probe::DecideColour(
        info.isYuv, info.width, info.colorSpace, ctx->color_trc, info.colorTransfer, info.codecName);
    info.isBt709 = decision.isBt709;
    info.isBt2020 = decision.isBt2020;
    info.isPq = decision.isPq;
    info.isLinear = decision.isLinear;

    info.sampleAspectRatio = probe::SampleAspect(
        av_guess_sample_aspect_ratio(formatContext.get(), const_cast<AVStream*>(stream), nullptr));
    info.displayAspectRatio = probe::DisplayAspect(info.width, info.height, info.sampleAspectRatio);

    if (isSequence) {
        info.startTime = 0;
        info.endTime = -1;
        info.paddedWidth = info.width;
    } else {
        info.paddedWidth = probe::PaddedWidth(info.width, info.isYuv);
    }
    info.metadata = probe::CopyTags(stream->metadata);

    if (isSequence) {
        info.frameCount = 1;
        info.frameDuration = -1.0;
        info.frameRate = -1.0;
    } else if (source->GetDuration() > 0) {
        const AVRational rate = probe::StreamFrameRate(stream);
        if (rate.num > 0 && rate.den > 0) {
            const double fps = double(rate.num) / rate.den;
            info.frameRateNum = rate.num;
            info.frameRateDen = rate.den;
            info.frameDuration = FrameDurationUs(fps);
            info.frameRate = probe::RoundFrameRate(fps);
        }
    }
    info.codecDelay = ctx->delay;
    info.isValid = true;

    source->SetVideoStreamInfo(fileIndex, recordIndex, info);
    CloseVideoCodec();
}

void AvParser::ReconcileDuration(int fileIndex)
{
    // Only a time that was really found may shorten the duration: an invalid
    // record (-1) or a failed end scan (0) never replaces it.
    const auto reconcile = [this](int64_t endTime) {
        if (endTime > 0 && source->GetDuration() > endTime && !source->IsImageSequence())
            source->SetDuration(endTime);
    };

    if (source->GetVideoStreamCount() > 0) {
        const VideoStreamInfo* video = source->GetVideoStreamInfo(fileIndex, 0);
        if (!video)
            return;
        // The video end counts only when the end scan decoded a picture
        // (streamEndTime is -1 when nothing decoded from any point it tried).
        if (video->isValid && video->streamEndTime >= 0)
            reconcile(video->endTime);
        const int64_t videoStart = video->startTime;
        if (videoStart < 0)
            return; // no start was found: the audio keeps its own timing
        for (int i = 0;; ++i) {
            AudioStreamInfo* audio = source->GetAudioStreamInfoForWrite(fileIndex, i);
            if (!audio)
                break;
            audio->offsetToVideoStart = videoStart - audio->startTime;
        }
    } else if (source->GetAudioStreamCount() > 0) {
        const AudioStreamInfo* audio = source->GetAudioStreamInfo(fileIndex, 0);
        if (audio && audio->isValid)
            reconcile(audio->endTime);
    }
}
