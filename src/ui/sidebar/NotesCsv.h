#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The notes CSV format: the file the notes export writes and the reading
// pieces of the notes import (NoteImportDialog).
//
// A written file is UTF-8 with a byte-order mark, "\r\n" line ends, the
// header "Frame,Note", then one line per note in ascending frame order: the
// displayed frame number, a comma and the note's plain text in double quotes
// (inner quotes doubled, line breaks kept inside the quotes).
//
// Spreadsheet programs run a cell that starts with "=", "+", "-", "@", a tab
// or a carriage return as a formula. A note starting that way (after any
// apostrophes) is written with one more leading apostrophe, which such
// programs take as "text"; the import takes exactly that apostrophe off
// again, so notes survive a round trip unchanged.
//
// Plain functions without state; any thread (the logger is thread-safe).
namespace NotesCsv {

// The largest file the import reads.
inline constexpr qint64 maxImportFileSize = 16 * 1024 * 1024; // UserFile::Kind::Notes

// The whole file for the notes (displayed frame -> plain text).
QByteArray FormatNotes(const QMap<int, QString>& notes);

// Writes FormatNotes to the path, replacing a regular file whole
// (UserFileWriter; a pipe or a device is refused). A file that cannot
// be opened logs the error "Failed to open file: %1"; a failed write or
// commit logs the warning "Error writing file: %1". Either way an existing
// file at the path stays as it was. True when the file was written.
bool WriteNotesFile(const QString& path, const QMap<int, QString>& notes);

// The formula guard of the writer and its inverse for the reader.
QString GuardNoteText(const QString& note);
QString UnguardNoteText(const QString& note);

// Reads a file for the import: refuses (with a logged warning) a file over
// maxImportFileSize; decodes UTF-8, bytes that are not UTF-8 becoming U+FFFD;
// drops a leading byte-order mark. False when the file cannot be read.
bool ReadImportText(const QString& path, QString& text);

// The delimiter among ',', ';', '\t' and '|' whose count outside quotes is
// the same non-zero number on each of the first maxLines non-blank lines
// (the largest such count wins, earlier candidates on a tie); ',' when none.
QChar DetectCsvDelimiter(const QString& text, int maxLines);

// Splits CSV text into rows of fields: double quotes quote (a doubled quote
// inside is one quote; delimiters and line breaks inside belong to the
// field), a line feed outside quotes ends a row, carriage returns outside
// quotes are dropped. A text ending in a line feed gives no empty last row; a
// blank line in the middle gives a row with one empty field. When a quote is
// still open at the end of the text, *openQuoteLine (when given) receives the
// 1-based line where it opened, else 0.
QList<QStringList> SplitCsvRows(const QString& text, QChar delimiter, int* openQuoteLine = nullptr);

// Imported note text as Markdown: every run of line feeds becomes one blank
// line, so each line of the file becomes its own paragraph.
QString NormalizeNoteText(const QString& text);

} // namespace NotesCsv
