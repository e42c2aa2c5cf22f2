#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

// Parses a project document keeping only the top-level members the readers
// look at. A whole-document parse builds a value of some 16 bytes for every
// JSON value, so a file of half a gigabyte of "0," would take four times its
// size and more; here RapidJSON's streaming reader checks the whole text in
// one pass that builds no value and keeps its own stack (no call per level
// of nesting), and only the members named by the caller are parsed into
// values. Members of other names are checked and skipped, as the readers
// would ignore them anyway: the memory is the file's bytes plus the kept
// members.
//
// The text must be strict JSON (RFC 8259), as the platform's writer writes
// it, within the platform parser's nesting limit; a document that breaks
// them gives an empty document and the error, named as
// QJsonDocument::fromJson names its errors. The writer's one liberty, a
// lone surrogate escaped in a string, is read as it wrote it. A top level
// that is not an object gives an empty document, which the format check
// then refuses. When a kept name appears twice, the later member is the one
// kept.
//
// Never instantiated; callable from any thread.
class ProjectJsonReader
{
public:
    ProjectJsonReader() = delete;

    static QJsonDocument Parse(const QByteArray& bytes, const QStringList& keptKeys,
                               QJsonParseError* error = nullptr);
};
