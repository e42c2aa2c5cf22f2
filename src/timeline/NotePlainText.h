#pragma once

#include <QString>

// A note's Markdown as plain text, for the client API's bookmark list, the
// notes CSV and any other export of a note as text.
//
// The note is read by md4c with Qt's GitHub dialect, the parser and flags
// QTextDocument::setMarkdown uses, and md4c's callbacks write the text the
// way Qt's import would build the document, so the result equals
// QTextDocument::toPlainText after setMarkdown without building a document
// (whose import costs the square of the inline pieces in one paragraph).
// The cost is md4c's: linear in the note's size for lines, emphasis, links
// and code; bare URLs without angle brackets cost md4c more per paragraph.
//
// Stateless; callable from any thread.
class NotePlainText
{
public:
    NotePlainText() = delete;

    static QString FromMarkdown(const QString& markdown);

    // Qt's Markdown import itself, for comparison (tests, bench).
    static QString FromMarkdownQt(const QString& markdown);
};
