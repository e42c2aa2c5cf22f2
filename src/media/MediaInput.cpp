#include "media/MediaInput.h"

#include "app/Logger.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
}

#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

    AVFormatContext* ctx = nullptr;
    const int rc = avformat_open_input(&ctx, utf8.constData(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0)
        return rc; // avformat_open_input frees ctx on failure
    out->reset(ctx);
    return rc;
}

int FindMediaStreamInfo(AVFormatContext* input)
{
    const unsigned count = input->nb_streams;
    std::vector<AVDictionary*> options(std::max(count, 1u), nullptr);
    for (unsigned i = 0; i < count; ++i)
        av_dict_set_int(&options[i], "max_pixels", maxPicturePixels, 0);
    const int rc = avformat_find_stream_info(input, count > 0 ? options.data() : nullptr);
    for (AVDictionary*& d : options)
        av_dict_free(&d);
    return rc;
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
