#pragma once

#include <QString>

// A note's Markdown as plain text, for the client API's bookmark list, the
// notes CSV and any other export of a note as text.
//
// A note of ordinary size goes through Qt's Markdown reader (GitHub dialect)
// and comes out exactly as QTextDocument::toPlainText gives it. Qt's reader
// costs the square of the number of inline pieces in one paragraph (soft
// line ends, emphasis runs, links): a note past a small weight of such
// pieces is converted by a reader of its own here, linear in the note's
// size, that gives the same text for the common forms (paragraphs,
// headings, quotes, lists, code, emphasis, links, escapes) and, for any
// input, never anything slower.
//
// Stateless; callable from any thread.
class NotePlainText
{
public:
    NotePlainText() = delete;

    // Notes up to this weight (lines plus Markdown punctuation characters)
    // go through Qt's reader.
    static constexpr qsizetype maxQtReaderWeight = 400;

    static QString FromMarkdown(const QString& markdown);

    // The linear reader alone, whatever the note's weight (tests compare it
    // with Qt's reader).
    static QString FromMarkdownLinear(const QString& markdown);

    // Qt's reader alone.
    static QString FromMarkdownQt(const QString& markdown);
};
