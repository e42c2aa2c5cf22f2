#include "media/MediaInput.h"

#include "app/Logger.h"
#include "media/MediaOpenGuard.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
}

#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

// A frame thread holds the picture it decodes and as much again of the
// codec's own state for it (buffer pools, motion and context tables):
// counted as twice the picture's bytes.
constexpr int64_t kThreadPictureShare = 2;

// FFmpeg's own automatic thread count: a thread per core and one more, at
// most 16.
int AutomaticThreadCount()
{
    return std::clamp(av_cpu_count() + 1, 1, 16);
}

} // namespace

bool IsRegularMediaFile(const QString& path)
{
    struct stat st = {};
    // stat follows links: a link to a pipe is a pipe.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode))
        return true;
    const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a named pipe"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : "not a regular file";
    Logger::Error(QStringLiteral("Refused to open media: %1 is %2").arg(path, QLatin1String(kind)));
    return false;
}

int OpenMediaInput(const QString& path, FormatContextPtr* out)
{
    out->reset();
    if (path.isEmpty())
        return AVERROR(ENOENT);

    // An absolute path behind "file:" keeps FFmpeg from reading any prefix
    // of the user's text as a protocol name.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(absolute))
        return AVERROR(ENOENT);
    if (!IsRegularMediaFile(absolute))
        return AVERROR(EINVAL);
    const QByteArray utf8 = (QStringLiteral("file:") + absolute).toUtf8();

    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "pattern_type", "none", 0); // image2: the name is a name

    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        av_dict_free(&opts);
        return AVERROR(ENOMEM);
    }
    GuardMediaOpens(ctx); // the files the input names pass the same checks
    const int rc = avformat_open_input(&ctx, utf8.constData(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return rc; // avformat_open_input frees ctx on failure (also one we allocated)
    out->reset(ctx);
    return rc;
}

bool SizeClaimRefused(const AVCodecParameters* parameters)
{
    if (!parameters || parameters->codec_type != AVMEDIA_TYPE_VIDEO
        || (parameters->width == 0 && parameters->height == 0))
        return false;
    // Checked quietly: the refusal is handled, not an error.
    return av_image_check_size2(unsigned(parameters->width), unsigned(parameters->height),
                                maxPicturePixels, AV_PIX_FMT_NONE, 0, nullptr)
           < 0;
}

int FindMediaStreamInfo(AVFormatContext* input)
{
    const unsigned count = input->nb_streams;
    std::vector<AVDictionary*> options(std::max(count, 1u), nullptr);
    // Refused size claims, taken out while the codecs look at the pictures.
    std::vector<std::pair<int, int>> claims(count, {0, 0});
    for (unsigned i = 0; i < count; ++i) {
        av_dict_set_int(&options[i], "max_pixels", maxPicturePixels, 0);
        AVCodecParameters* par = input->streams[i]->codecpar;
        if (SizeClaimRefused(par)) {
            claims[i] = {par->width, par->height};
            par->width = par->height = 0;
        }
    }
    const int rc = avformat_find_stream_info(input, count > 0 ? options.data() : nullptr);
    for (AVDictionary*& d : options)
        av_dict_free(&d);
    for (unsigned i = 0; i < count && i < input->nb_streams; ++i) {
        AVCodecParameters* par = input->streams[i]->codecpar;
        if (claims[i].first != 0 && par->width <= 0 && par->height <= 0) {
            par->width = claims[i].first;
            par->height = claims[i].second;
        }
    }
    return rc;
}

int64_t ScanPacketsEnd(AVFormatContext* input)
{
    AvPacketPtr packet = MakeAvPacket();
    if (!input || !packet)
        return -1;
    int64_t first = AV_NOPTS_VALUE;
    int64_t end = AV_NOPTS_VALUE;
    while (av_read_frame(input, packet.get()) >= 0) {
        const AVStream* stream = input->streams[packet->stream_index];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            const AVRational us{1, AV_TIME_BASE};
            const int64_t start = av_rescale_q(ts, stream->time_base, us);
            const int64_t length = packet->duration > 0 && ts < INT64_MAX - packet->duration ? packet->duration : 0;
            const int64_t stop = av_rescale_q(ts + length, stream->time_base, us);
            first = first == AV_NOPTS_VALUE ? start : std::min(first, start);
            end = end == AV_NOPTS_VALUE ? stop : std::max(end, stop);
        }
        av_packet_unref(packet.get());
    }
    if (end == AV_NOPTS_VALUE)
        return -1;
    const int64_t origin = input->start_time != AV_NOPTS_VALUE ? input->start_time : first;
    return std::max<int64_t>(end - origin, 0);
}

void LimitPictureSize(AVCodecContext* context)
{
    context->max_pixels = maxPicturePixels;
}

int FrameThreadsForPicture(int width, int height, int pixelFormat, int wanted)
{
    const int threads = wanted > 0 ? wanted : AutomaticThreadCount();
    if (width <= 0 || height <= 0)
        return threads;
    int64_t bytes = -1;
    if (pixelFormat >= 0)
        bytes = av_image_get_buffer_size(AVPixelFormat(pixelFormat), width, height, 1);
    if (bytes <= 0)
        bytes = int64_t(width) * height * 4;
    return int(std::clamp<int64_t>(frameThreadMemoryBytes / (bytes * kThreadPictureShare), 1, threads));
}
