#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPainterPath>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>

struct AnnotationStroke;
struct RangeBookmark;

// The pieces of the project file format shared by the writer and the readers:
// the format names, the reading rule for typed keys, identifiers, and the
// text codecs of range bookmarks, stroke points, painter paths and strokes.
//
// Plain functions without state; any thread (the project uses them on the
// GUI thread).
namespace projectfile {

// The name the writer stores in "_meta"."format" and its version.
extern const QString currentFormatName; // "lmvs2"
constexpr int currentFormatVersion = 1;
// The names the reader accepts, compared case-sensitively.
extern const QStringList acceptedFormatNames; // "lmvs2", "lvtx"
// The top-level members either reader looks at (this format's and the older
// layout's); a project file's other members are skipped unparsed.
extern const QStringList documentKeys;
// The older layout's name.
extern const QString legacyFormatName; // "lmvs"

// The "_meta" format check shared by both layouts: an object naming one of
// the accepted formats with a version above 0. Logs why a document fails.
bool CheckMeta(const QJsonDocument& document, const QString& path,
               const QStringList& acceptedNames, QString& format, int& version);

// File-name endings that choose the reader.
extern const QString legacyExtensionSuffix;   // ".lmvs"
extern const QString bookmarkExtensionSuffix; // ".bmk"

// Typed reads: a missing key or a value of another JSON type gives the
// default; an integer also gives it when the number is not whole or does not
// fit the width.
int ReadInt(const QJsonObject& object, const QString& key, int defaultValue);
int64_t ReadInt64(const QJsonObject& object, const QString& key, int64_t defaultValue);
double ReadDouble(const QJsonObject& object, const QString& key, double defaultValue);
bool ReadBool(const QJsonObject& object, const QString& key, bool defaultValue);
QString ReadString(const QJsonObject& object, const QString& key);
// Any text QUuid::fromString accepts; anything else is the null id.
QUuid ReadId(const QJsonObject& object, const QString& key);
// The braced lowercase form, 38 characters.
QString IdText(const QUuid& id);

// "%1,%2" per range joined by ",", in list order.
QString FormatRangeBookmarks(const QList<RangeBookmark*>& ranges);
// Pieces split at ",", empty ones dropped, taken in pairs; a pair that is not
// two 32-bit integers is skipped and an odd last piece ignored.
QList<QPair<int, int>> ParseRangeBookmarks(const QString& text);

// "%1,%2;" per point, each coordinate in the shortest form that reads back.
QString FormatPoints(const QList<QPointF>& points);
// Splits a points text into its pairs: pieces at ";" (empty ones dropped),
// each split at "," (empty parts dropped) into exactly two single-precision
// numbers. False at the first bad piece; `points` then holds the good ones
// before it.
bool ParsePoints(const QString& text, QList<QPointF>& points);

// The painter path as the platform data stream writes it, in padded Base64.
QString EncodePath(const QPainterPath& path);
// Empty text gives the empty path.
QPainterPath DecodePath(const QString& text);

// One stroke object of a frame entry.
QJsonObject StrokeToJson(const AnnotationStroke& stroke);
// Applies the checks in file order (width, colour, type, text, path,
// points); false drops the stroke.
bool StrokeFromJson(const QJsonObject& object, AnnotationStroke& stroke);

} // namespace projectfile
