#pragma once

#include <QString>

class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextEdit;

// A note's Markdown source held in a text document for plain editing, laid
// out in bounded pieces. The text engine lays out a paragraph whole, in time
// that grows with its length (an unbroken word of a megabyte takes seconds,
// again on every key typed into it), so a source line longer than a piece is
// held as several paragraphs: each paragraph after such a display break
// carries a block property saying that no line break precedes it in the
// source. The property is part of the block's format, so it follows undo and
// redo; what is copied, dragged or saved has no display breaks.
//
// A paragraph also remembers the kind of line break before it when that is
// not "\n" ("\r\n", "\r" and the characters the document takes as paragraph
// ends), so the source comes back exactly.
//
// GUI thread (text documents use the application's fonts).
namespace NoteSourceText {

// Characters of the longest piece a source line is laid out in.
constexpr int kPieceLength = 4096;

// Replaces the edit's text with the source (as setPlainText does: undo
// history cleared).
void Load(QTextEdit& edit, const QString& source);

// The source between two document positions, the whole source by default.
QString Text(const QTextDocument& document, int from = 0, int to = -1);

// Inserts source text at the cursor in place of its selection, in one undo
// step: line breaks become paragraphs, long lines pieces.
void Insert(QTextCursor& cursor, const QString& text);

// Whether the paragraph continues the source line of the one before it.
bool IsContinuation(const QTextBlock& block);

} // namespace NoteSourceText
