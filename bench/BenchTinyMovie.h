#pragma once

// A one-second 64x48 MPEG-4 movie made with the ffmpeg program (or the one
// LMVS2_FFMPEG_OVERRIDE_PATH names), for benches that only need a source
// to link to; false when ffmpeg fails.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

inline bool MakeTinyMovie(const QString& path)
{
    QString ffmpeg = QProcessEnvironment::systemEnvironment().value("LMVS2_FFMPEG_OVERRIDE_PATH");
    if (ffmpeg.isEmpty())
        ffmpeg = QStringLiteral("ffmpeg");
    QProcess process;
    process.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("testsrc=size=64x48:rate=24:duration=1"), "-c:v",
                           "mpeg4", path});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}
