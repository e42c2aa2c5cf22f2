/*
 * Turns project-file JSON into model values and back, and decides whether a document's format is
 * accepted. ReadProjectDocument runs CheckMeta before it reads any section; the sections then go
 * through the typed reads, which never fail but fall back to a default, so range checks stay with
 * the caller. The text codecs come in writer and reader pairs whose two sides must change
 * together. The stroke functions sit on top of the path and point codecs. Only CheckMeta logs; the
 * other readers return false or leave bad data out.
 */
#include "project/ProjectFileFormat.h"

#include "app/Logger.h"
#include "timeline/AnnotationStroke.h"
#include "timeline/RangeBookmark.h"

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QJsonValue>
#include <QLocale>


namespace projectfile {

const QString currentFormatName = QStringLiteral("lmvs2");
const QStringList acceptedFormatNames{QStringLiteral("lmvs2"), QStringLiteral("lvtx")};
// ReadJsonFile hands this list to the parser, so a new top-level section must be added here too;
// otherwise its reader finds nothing and treats the section as empty.
const QStringList documentKeys{
    QStringLiteral("_meta"),   QStringLiteral("_project"), QStringLiteral("project"),
    QStringLiteral("viewer"),  QStringLiteral("folders"),  QStringLiteral("sources"),
    QStringLiteral("timelines"), QStringLiteral("z_bookmarks")};
const QString legacyFormatName = QStringLiteral("lmvs");

bool CheckMeta(const QJsonDocument& document, const QString& path,
               const QStringList& acceptedNames, QString& format, int& version)
{
    const QJsonObject meta = document.object().value(QStringLiteral("_meta")).toObject();
    // A missing "_meta", one that is not an object and an empty object all arrive here as an empty
    // object.
    if (meta.isEmpty()) {
        Logger::Error(QStringLiteral("Project metadata not found: %1").arg(path));
        return false;
    }
    // Both outputs are set before the check, so they hold the file's values even when it fails;
    // without metadata they keep what the caller put in.
    format = ReadString(meta, QStringLiteral("format"));
    version = ReadInt(meta, QStringLiteral("version"), -1);
    if (!acceptedNames.contains(format) || version <= 0) {
        Logger::Error(QStringLiteral("Unknown file format: %1").arg(path));
        return false;
    }
    return true;
}
const QString legacyExtensionSuffix = QStringLiteral(".lmvs");
const QString bookmarkExtensionSuffix = QStringLiteral(".bmk");

namespace {

// Highest type StrokeFromJson accepts, inclusive. The writer does not check it, so a new stroke
// type above it would be saved but dropped on load.
constexpr int kMaxStrokeType = 8;
constexpr int kTextStrokeType = 3;

} // namespace

// ---- typed reads -------------------------------------------------------------------

int ReadInt(const QJsonObject& object, const QString& key, int defaultValue)
{
    // toInt gives the default for a non-number, a fraction or a value out of
    // 32-bit range.
    return object.value(key).toInt(defaultValue);
}

int64_t ReadInt64(const QJsonObject& object, const QString& key, int64_t defaultValue)
{
    return object.value(key).toInteger(defaultValue);
}

double ReadDouble(const QJsonObject& object, const QString& key, double defaultValue)
{
    return object.value(key).toDouble(defaultValue);
}

bool ReadBool(const QJsonObject& object, const QString& key, bool defaultValue)
{
    return object.value(key).toBool(defaultValue);
}

QString ReadString(const QJsonObject& object, const QString& key)
{
    return object.value(key).toString();
}

QUuid ReadId(const QJsonObject& object, const QString& key)
{
    return QUuid::fromString(object.value(key).toString());
}

QString IdText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

// ---- range bookmarks ---------------------------------------------------------------

QString FormatRangeBookmarks(const QList<RangeBookmark*>& ranges)
{
    // The list is flat, with nothing marking where a range ends: 1 to 5 and 10 to 20 give
    // "1,5,10,20", and the reader relies on counting by two.
    QStringList pieces;
    pieces.reserve(ranges.size());
    for (const RangeBookmark* range : ranges)
        pieces.append(QStringLiteral("%1,%2").arg(range->startFrame).arg(range->endFrame));
    return pieces.join(QLatin1Char(','));
}

QList<QPair<int, int>> ParseRangeBookmarks(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<QPair<int, int>> pairs;
    // The step is two even when a pair is bad, so later pairs stay aligned: "1,5,x,9,10,20" gives
    // (1,5) and (10,20).
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        bool startOk = false;
        bool endOk = false;
        const int start = pieces[i].toInt(&startOk, 10);
        const int end = pieces[i + 1].toInt(&endOk, 10);
        if (startOk && endOk)
            pairs.append({start, end});
    }
    return pairs;
}

// ---- points and paths --------------------------------------------------------------

QString FormatPoints(const QList<QPointF>& points)
{
    QString text;
    for (const QPointF& point : points) {
        // QString::number ignores the user's locale, so a decimal comma can't clash with the
        // separator. Points (1.5,2) and (3,4.25) give "1.5,2;3,4.25;".
        text += QString::number(point.x(), 'g', QLocale::FloatingPointShortest);
        text += QLatin1Char(',');
        text += QString::number(point.y(), 'g', QLocale::FloatingPointShortest);
        text += QLatin1Char(';');
    }
    return text;
}

// Appends without clearing, so the caller empties the list first. Empty text is valid and adds no
// points.
bool ParsePoints(const QString& text, QList<QPointF>& points)
{
    const QStringList pieces = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            return false;
        bool xOk = false;
        bool yOk = false;
        // Coordinates come back rounded to single precision, even if the text holds more digits.
        const float x = parts[0].toFloat(&xOk);
        const float y = parts[1].toFloat(&yOk);
        if (!xOk || !yOk)
            return false;
        points.append(QPointF(double(x), double(y)));
    }
    return true;
}

// DecodePath checks this byte layout by hand: a 4-byte count, then 20 bytes per element. A change
// to the stream's version or precision here must be matched there.
QString EncodePath(const QPainterPath& path)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << path;
    return QString::fromLatin1(bytes.toBase64());
}

QPainterPath DecodePath(const QString& text)
{
    QPainterPath path;
    if (text.isEmpty())
        return path;
    // fromBase64 skips characters outside its alphabet instead of failing, so damaged text still
    // reaches the checks below.
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    // The stream trusts its element count and element types: a damaged or
    // hostile text could claim billions of elements (read as zeros past the
    // end) or types no path has. Check them against the bytes first.
    {
        QDataStream scan(bytes);
        qint32 count = 0;
        scan >> count;
        constexpr qsizetype kElementBytes = 4 + 8 + 8; // type, x, y
        // The status test comes first, so fewer than 4 bytes never reach the subtraction. With 64
        // bytes, (64 - 4) / 20 allows 3 elements and a count of 4 is refused; the division also
        // tolerates the few bytes that follow the last element.
        if (scan.status() != QDataStream::Ok || count < 0
            || qsizetype(count) > (bytes.size() - 4) / kElementBytes)
            return path;
        for (qint32 i = 0; i < count; ++i) {
            qint32 type = -1;
            double x = 0.0;
            double y = 0.0;
            scan >> type >> x >> y;
            if (type < int(QPainterPath::MoveToElement)
                || type > int(QPainterPath::CurveToDataElement))
                return path;
        }
    }
    // A fresh stream, because the scan has already moved past the elements.
    QDataStream stream(bytes);
    stream >> path;
    // A damaged stream leaves whatever it read; a failed read is no path.
    if (stream.status() != QDataStream::Ok)
        return QPainterPath();
    return path;
}

// ---- strokes -----------------------------------------------------------------------

QJsonObject StrokeToJson(const AnnotationStroke& stroke)
{
    QJsonObject object;
    object.insert(QStringLiteral("width"), double(stroke.size));
    // The ARGB form keeps the alpha, which the default name would lose: half-transparent red is
    // "#80ff0000".
    object.insert(QStringLiteral("color"), stroke.color.name(QColor::HexArgb));
    object.insert(QStringLiteral("type"), stroke.type);
    if (stroke.type == kTextStrokeType)
        object.insert(QStringLiteral("text"), stroke.text);
    object.insert(QStringLiteral("path"), EncodePath(stroke.path));
    object.insert(QStringLiteral("points"), FormatPoints(stroke.points));
    return object;
}

// On false the stroke may be partly filled, so the caller must discard it; ReadFrameBookmarkGroups
// uses a new one per entry.
bool StrokeFromJson(const QJsonObject& object, AnnotationStroke& stroke)
{
    stroke.size = float(ReadDouble(object, QStringLiteral("width"), 0.0));
    // A missing width reads as 0 and passes; only a negative one drops the stroke.
    if (stroke.size < 0.0f)
        return false;
    stroke.color = QColor::fromString(ReadString(object, QStringLiteral("color")));
    if (!stroke.color.isValid())
        return false;
    // The default of -1 makes a missing or non-integer type fail the range check.
    stroke.type = ReadInt(object, QStringLiteral("type"), -1);
    if (stroke.type < 0 || stroke.type > kMaxStrokeType)
        return false;
    if (stroke.type == kTextStrokeType) {
        stroke.text = ReadString(object, QStringLiteral("text"));
        if (stroke.text.isEmpty())
            return false;
    }
    // An undecodable path becomes an empty one and the stroke is kept, whereas one bad point below
    // drops the whole stroke.
    stroke.path = DecodePath(ReadString(object, QStringLiteral("path")));
    stroke.points.clear();
    return ParsePoints(ReadString(object, QStringLiteral("points")), stroke.points);
}

} // namespace projectfile
