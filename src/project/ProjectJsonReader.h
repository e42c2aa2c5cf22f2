#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

// Parses a project document keeping only the top-level members the readers
// look at. A whole-document parse builds a value of some 16 bytes for every
// JSON value, so a file of half a gigabyte of "0," would take four times its
// size and more; here the document is first checked as JSON text in one pass
// that allocates nothing per value, and only the members named by the caller
// are parsed into values. Members of other names are checked and skipped, as
// the readers would ignore them anyway: the memory is the file's bytes plus
// the kept members.
//
// The text rules are the platform parser's: JSON's (RFC 8259) with its
// leniencies (any character after a backslash but u, control characters in
// strings, a fraction without digits) and its nesting limit; a document that breaks them gives an empty document and the error,
// like QJsonDocument::fromJson. A top level that is not an object gives an
// empty document, which the format check then refuses. When a kept name
// appears twice, the later member is the one kept.
//
// Never instantiated; callable from any thread.
class ProjectJsonReader
{
public:
    ProjectJsonReader() = delete;

    static QJsonDocument Parse(const QByteArray& bytes, const QStringList& keptKeys,
                               QJsonParseError* error = nullptr);
};
