#pragma once

#include "media/VideoFrame.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace testsupport {

// md5 (hex) of a frame's picture rows without their padding: the same bytes
// as FFmpeg's packed rawvideo of that picture, so it compares with the
// ffmpeg program's framemd5 output.
inline QByteArray PictureMd5(const VideoFrame& f)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    for (int p = 0; p < f.GetPlaneCount(); ++p)
        for (int row = 0; row < f.GetPlaneRows(p); ++row)
            md5.addData(QByteArrayView(f.GetPlaneData(p) + qsizetype(row) * f.GetPlaneLineSize(p),
                                       f.GetPlaneRowBytes(p)));
    return md5.result().toHex();
}

} // namespace testsupport
