#include "media/MediaOpenGuard.h"

#include "media/MediaInput.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>

namespace {

using IoOpen = int (*)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**);

// FFmpeg's own io_open (the one a fresh context starts with), which the
// guard calls once a URL has passed. Read once; the same for every context.
IoOpen DefaultIoOpen()
{
    static const IoOpen open = [] {
        AVFormatContext* probe = avformat_alloc_context();
        const IoOpen found = probe ? probe->io_open : nullptr;
        avformat_free_context(probe);
        return found;
    }();
    return open;
}

int GuardedIoOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                  AVDictionary** options)
{
    const int rc = CheckMediaOpenUrl(url, flags);
    if (rc < 0)
        return rc;
    const IoOpen open = DefaultIoOpen();
    if (!open)
        return AVERROR(ENOSYS);
    return open(s, pb, url, flags, options);
}

// Demuxers that open the files a list names through avformat_open_input of
// their own, bypassing io_open (concat, imf), or that run scripts
// (avisynth, vapoursynth): never used for a user's file.
constexpr const char* kRefusedDemuxers[] = {"concat", "imf", "avisynth", "vapoursynth"};

bool IsRefusedDemuxer(const char* name)
{
    for (const char* refused : kRefusedDemuxers)
        if (std::strcmp(name, refused) == 0)
            return true;
    return false;
}

// Every demuxer of the linked libavformat but the refused ones, as the
// format whitelist ("," separated); built once.
const QByteArray& AllowedDemuxers()
{
    static const QByteArray list = [] {
        QByteArray names;
        void* state = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&state)) {
            if (!format->name || IsRefusedDemuxer(format->name))
                continue;
            if (!names.isEmpty())
                names += ',';
            names += format->name;
        }
        return names;
    }();
    return list;
}

} // namespace

int CheckMediaOpenUrl(const char* url, int flags)
{
    if (!url || !*url)
        return AVERROR(ENOENT);
    if (flags & AVIO_FLAG_WRITE)
        return AVERROR(EPERM); // a demuxer has nothing to write
    const char* path = url;
    if (std::strncmp(url, "file:", 5) == 0) {
        path = url + 5;
    } else {
        // A scheme ("http:", "pipe:", "crypto+file:", "subfile,...") ends
        // before the first slash; a bare path starts with one or has none.
        const char* colon = std::strchr(url, ':');
        const char* slash = std::strchr(url, '/');
        if (colon && (!slash || colon < slash))
            return AVERROR(EPERM);
    }
    const QString name = QFile::decodeName(QByteArray(path));
    if (name.isEmpty() || !QFileInfo::exists(name))
        return AVERROR(ENOENT);
    if (!IsRegularMediaFile(name))
        return AVERROR(EINVAL);
    return 0;
}

void GuardMediaOpens(AVFormatContext* context)
{
    if (!context)
        return;
    context->io_open = GuardedIoOpen;
    // Checked by avformat_open_input before the demuxer reads its header,
    // and handed on to the inputs a demuxer nests.
    av_freep(&context->format_whitelist);
    context->format_whitelist = av_strdup(AllowedDemuxers().constData());
}
