#pragma once

// Project files of hostile shapes for the tree cases, written as the writer
// would lay them out (only the members that matter), and the process's peak
// memory.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUuid>

namespace hostile::files {

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QByteArray Id(const QUuid& id)
{
    return id.toString().toLatin1();
}

inline QByteArray Meta()
{
    return "{\n    \"_meta\": {\n        \"format\": \"lmvs2\",\n        \"version\": 1\n    },\n";
}

// depth folders, each inside the last, all expanded.
inline QByteArray DeepFolders(int depth)
{
    QByteArray text = Meta() + "    \"folders\": [\n        [true, true, true]";
    text.reserve(qsizetype(depth) * 150);
    QUuid parent;
    for (int i = 0; i < depth; ++i) {
        const QUuid id = QUuid::createUuid();
        text += ",\n        {\n            \"_id\": \"" + Id(id)
                + "\",\n            \"expanded\": true,\n            \"name\": \"Level "
                + QByteArray::number(i + 1) + '"';
        if (!parent.isNull())
            text += ",\n            \"parent_id\": \"" + Id(parent) + '"';
        text += "\n        }";
        parent = id;
    }
    return text + "\n    ]\n}\n";
}

// One source (the movie) and one timeline of `clips` clips of it.
inline QByteArray LongTimeline(const QString& moviePath, const QUuid& timelineId, int clips)
{
    const QUuid source = QUuid::createUuid();
    QByteArray text = Meta();
    text += "    \"sources\": [\n        {\n            \"_id\": \"" + Id(source)
            + "\",\n            \"name\": \"movie\",\n            \"output_id\": -1,\n"
              "            \"path\": \"" + moviePath.toUtf8() + "\"\n        }\n    ],\n";
    text += "    \"timelines\": [\n        {\n            \"_id\": \"" + Id(timelineId)
            + "\",\n            \"name\": \"Long\",\n            \"tracks\": [\n"
              "                {\n                    \"clips\": [\n";
    const QByteArray clip = "                        {\n                            \"source_id\": \""
                            + Id(source) + "\"\n                        }";
    text.reserve(text.size() + qsizetype(clips) * (clip.size() + 2) + 100);
    for (int i = 0; i < clips; ++i)
        text += i + 1 < clips ? clip + ",\n" : clip + '\n';
    return text + "                    ]\n                }\n            ]\n        }\n    ]\n}\n";
}

// The i-th range of RangeTimeline, as text.
inline QByteArray RangePair(int i)
{
    return QByteArray::number(i) + ',' + QByteArray::number(i + 1 + i % 7);
}

// One timeline holding `ranges` range bookmarks, written last to first,
// followed by `tail` (more pieces of the text).
inline QByteArray RangeTimeline(const QUuid& timelineId, int ranges, const QByteArray& tail)
{
    QByteArray text = Meta() + "    \"timelines\": [\n        {\n            \"_id\": \""
                      + Id(timelineId)
                      + "\",\n            \"name\": \"Ranges\",\n            \"range_bookmarks\": \"";
    text.reserve(qsizetype(ranges) * 15);
    for (int i = ranges - 1; i >= 0; --i) {
        text += RangePair(i);
        if (i > 0)
            text += ',';
    }
    return text + tail + "\"\n        }\n    ]\n}\n";
}

// A document of exactly `size` bytes: "_meta", the project notes, and an
// array of zeros under a key the format does not know.
inline QByteArray BigDocument(qint64 size, const QByteArray& notes)
{
    QByteArray text = Meta() + "    \"_project\": {\n        \"notes\": \"" + notes
                      + "\"\n    },\n    \"padding\": [0";
    const QByteArray end = "]\n}\n";
    const qint64 zeros = (size - text.size() - end.size()) / 2;
    text.reserve(size);
    text += QByteArray(",0").repeated(zeros);
    text += QByteArray(size - text.size() - end.size(), ' ');
    return text + end;
}

// The process's resident peak (VmHWM) in bytes; -1 when unknown.
inline qint64 PeakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Resets the peak to the current resident size and returns that.
inline qint64 ResetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    return PeakRss();
}

} // namespace hostile::files
