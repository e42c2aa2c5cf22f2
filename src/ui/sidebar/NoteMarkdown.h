#pragma once

#include <QString>

class QTextDocument;

// The stored form of a note: the Markdown that Qt's writer produces for the
// note's document (GitHub dialect), read back with Qt's reader.
//
// Qt's writer writes typed text as it is, so text that looks like Markdown
// ("# 5", "1. x", "- x", "*x*", "---") would come back as a heading, a list,
// emphasis or a rule, and a line break inside a paragraph as a space. The
// writer therefore runs on a copy of the document in which every ASCII
// punctuation character outside code carries a backslash (the reader takes
// the escapes off again), and a line break is written as the break character
// itself. Saving what was loaded gives the same bytes again.
//
// GUI thread (text documents use the application's fonts).
namespace NoteMarkdown {

QString FromDocument(const QTextDocument& document);

} // namespace NoteMarkdown
