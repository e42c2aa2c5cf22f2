#include "media/MediaInput.h"

extern "C" {
#include <libavutil/dict.h>
}

#include <QFileInfo>

int OpenMediaInput(const QString& path, FormatContextPtr* out)
{
    out->reset();
    if (path.isEmpty())
        return AVERROR(ENOENT);

    // An absolute path behind "file:" keeps FFmpeg from reading any prefix
    // of the user's text as a protocol name.
    const QString url = QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
    const QByteArray utf8 = url.toUtf8();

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
