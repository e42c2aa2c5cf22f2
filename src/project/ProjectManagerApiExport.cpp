// Client-API export commands: "queue_export" checks a request and fills the
// export record the dispatcher hands on after the reply (the monitor panel
// runs it); "query_export" tells how the last export ended.

#include "project/ProjectManager.h"

#include "engine/AvManager.h"
#include "engine/ExportManager.h"
#include "engine/ExportState.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

namespace {

// Turns a client's loosely typed JSON request into a filled export record, and reports on exports
// through flags kept on the manager. Queueing works in stages that stop at the first bad value:
// format, path, picture size, capture options, then the presence of a timeline. The record is
// written while the checks run, so a refused request can leave it partly filled and only a true
// return marks it as complete. Nothing is exported here; the query reads the shared progress flag
// and error text and changes neither.
const QString kMsg = QStringLiteral("msg");

// Returns false in each case, so that a check can set the message and leave the command in one
// statement.
bool Fail(QJsonObject& reply, const QString& message)
{
    reply[kMsg] = message;
    return false;
}

// Index of the text in the list, -1 when absent.
int IndexIn(const QString& text, std::initializer_list<const char*> names)
{
    int index = 0;
    for (const char* name : names) {
        if (text == QLatin1String(name))
            return index;
        ++index;
    }
    return -1;
}

// Both ends of each range are allowed: padding 1 and 6 pass, 0 and 7 are refused.
constexpr int kMinPadding = 1, kMaxPadding = 6;
constexpr int kMinSize = 2, kMaxSize = 8192;

} // namespace

bool ProjectManager::ApiQueueExport(const QJsonObject& args, QJsonObject& reply)
{
    // Without a record to fill, the command fails with no message in the reply.
    if (!apiExportRecord)
        return false;
    ExportProperties& record = *apiExportRecord;
    const QString dir = args.value(QStringLiteral("output_dir_path")).toString();
    const QString base = args.value(QStringLiteral("base_file_name")).toString();
    const QString ext = args.value(QStringLiteral("ext")).toString();
    // toInt() falls back to 4 when the key is missing, is not a number or has a fraction.
    const int padding = args.value(QStringLiteral("padding")).toInt(4);

    // Only membership counts here; the index itself is not stored. The match is case-sensitive, so
    // "PNG" is refused.
    const int format = IndexIn(ext, {"mp4", "mov", "png", "jpg", "wav"});
    if (format < 0)
        return Fail(reply, QStringLiteral("Unsupported export file format: %1").arg(ext));
    const bool sequence = ext == QLatin1String("png") || ext == QLatin1String("jpg");
    const bool wav = ext == QLatin1String("wav");
    if (sequence) {
        if (padding < kMinPadding || padding > kMaxPadding)
            return Fail(reply, QStringLiteral("Invalid padding: %1").arg(padding));
        record.isImageSequence = true;
        // Padding 4 gives "/out/shot.####.png". The arg() call with several strings fills all
        // places in one pass, so a "%1" inside the folder or base name stays as typed.
        record.outputFilePath =
            QStringLiteral("%1/%2.%3.%4").arg(dir, base, QString(padding, QLatin1Char('#')), ext);
        record.outputDirPath = dir;
        record.baseFileName = base;
        record.ext = ext;
        record.padding = padding;
        const QString numbering =
            args.value(QStringLiteral("frame_numbering")).toString(QStringLiteral("zero_based"));
        // The position in this list is the stored value: zero_based 0, one_based 1, match_frame 2.
        // Reordering the names changes what the record means to its reader.
        record.frameNumbering = IndexIn(numbering, {"zero_based", "one_based", "match_frame"});
        if (record.frameNumbering < 0)
            return Fail(reply,
                        QStringLiteral("Invalid frame_numbering value: %1. Expected one of "
                                       "'zero_based', 'one_based' or 'match_frame'")
                            .arg(numbering));
    } else {
        // Movies and wav both take this branch and get one plain file, such as "/out/shot.mp4".
        record.isImageSequence = false;
        record.outputFilePath = QStringLiteral("%1/%2.%3").arg(dir, base, ext);
    }
    // "" would write "/name.ext" at the root, a relative folder wherever
    // the player happens to run.
    if (dir.isEmpty() || QDir::isRelativePath(dir) || base.isEmpty())
        return Fail(reply, QStringLiteral("Invalid output path: %1").arg(record.outputFilePath));
    // The name goes into a path under the folder: one that would climb out
    // of it or into a subfolder is refused.
    if (const QString why = ExportManager::CheckBaseFileName(base); !why.isEmpty())
        return Fail(reply, why);

    record.width = args.value(QStringLiteral("width")).toInt(0);
    record.height = args.value(QStringLiteral("height")).toInt(0);
    if (!wav) { // a sound file has no picture size
        if (record.width < kMinSize || record.width > kMaxSize || record.height < kMinSize
            || record.height > kMaxSize)
            return Fail(reply, QStringLiteral("Invalid width/height: %1x%2")
                                   .arg(record.width)
                                   .arg(record.height));
        // Image sequences may have odd sizes: 1921x1080 passes as png but is refused as mp4.
        if (!sequence && (record.width % 2 != 0 || record.height % 2 != 0))
            return Fail(reply,
                        QStringLiteral("Invalid resolution (cannot contain an odd value): %1x%2")
                            .arg(record.width)
                            .arg(record.height));
    }
    record.ignoreRange = args.value(QStringLiteral("ignore_range")).toBool(false);
    record.excludeAudio = args.value(QStringLiteral("exclude_audio")).toBool(false);
    record.viewerCapture = args.value(QStringLiteral("viewer_capture")).toBool(false);

    if (record.viewerCapture) {
        const QString frames =
            args.value(QStringLiteral("frames_to_capture")).toString(QStringLiteral("all"));
        // Stored by position again: all 0, bookmarks 1, stepped 2. The error text names them in
        // another order, which has no effect on the value.
        record.framesToCapture = IndexIn(frames, {"all", "bookmarks", "stepped"});
        if (record.framesToCapture < 0)
            return Fail(reply, QStringLiteral("Invalid frames_to_capture value: %1. Expected one "
                                              "of 'all', 'stepped' or 'bookmarks'")
                                   .arg(frames));
        record.excludeAnnotations = args.value(QStringLiteral("exclude_annotations")).toBool(false);
        const QVariantList color =
            args.value(QStringLiteral("annotation_bg_color")).toArray().toVariantList();
        // A list of any other length, or none, is skipped without an error and adds no colour.
        if (color.size() == 4) {
            for (const QVariant& component : color) {
                bool ok = false;
                const int value = component.toInt(&ok);
                if (!ok) {
                    record.annotationBgColor.clear();
                    return Fail(reply, QStringLiteral("Invalid annotation_bg_color format. "
                                                      "Expected list of 4 integers [R, G, B, A]."));
                }
                // Out-of-range numbers are limited, not refused: 300 becomes 255 and -5 becomes 0.
                record.annotationBgColor.append(qBound(0, value, 255));
            }
        }
    }
    // The export is of the primary timeline; without one nothing would run.
    if (!engine->GetPrimaryTimeline())
        return Fail(reply, QStringLiteral("No timeline to export."));
    return true;
}

bool ProjectManager::ApiQueryExport(const QJsonObject&, QJsonObject& reply)
{
    // True means only that no export is running now; whether the last one went well has to be read
    // from error_msg.
    reply[QStringLiteral("completed")] = !exportInProgress;
    reply[QStringLiteral("error_msg")] = exportErrorLog;
    return true;
}
