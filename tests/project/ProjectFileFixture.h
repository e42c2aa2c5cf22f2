#pragma once

// Project files for the reader tests: text written to a temporary folder,
// saved projects read back, and the golden files of this folder with their
// media placeholder filled in.

#include "project/Project.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace fixture {

inline bool WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

inline QByteArray ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The document the writer would save now.
inline QByteArray SavedText(const Project& project)
{
    QJsonObject root;
    project.ToJson(root);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A golden file of tests/project with "@MEDIA@" replaced by the media folder.
inline QByteArray GoldenText(const QString& name, const QString& mediaDir = QString())
{
    QByteArray text = ReadText(QStringLiteral(LMV_TEST_SOURCE_DIR "/") + name);
    return text.replace("@MEDIA@", mediaDir.toUtf8());
}

} // namespace fixture
