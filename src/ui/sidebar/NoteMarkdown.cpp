#include "ui/sidebar/NoteMarkdown.h"

#include <QFontInfo>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace NoteMarkdown {

namespace {

bool NeedsEscape(QChar c)
{
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    return c.unicode() < 128 && punctuation.contains(c);
}

// Code keeps its characters: the writer fences fixed-pitch text and md4c
// keeps backslashes inside code.
bool IsCode(const QTextBlock& block, const QTextCharFormat& format)
{
    const QTextBlockFormat blockFormat = block.blockFormat();
    return blockFormat.hasProperty(QTextFormat::BlockCodeFence) || blockFormat.nonBreakableLines() ||
           format.fontFixedPitch() || QFontInfo(format.font()).fixedPitch();
}

// A noncharacter the text does not hold (they never occur in typed text;
// U+FDD0 and U+FDD1 mark frames inside Qt's documents).
QChar FreePlaceholder(const QString& text)
{
    for (char16_t c = 0xFDD2; c <= 0xFDEF; ++c) {
        if (!text.contains(QChar(c)))
            return QChar(c);
    }
    return QChar();
}

// Puts a backslash before each ASCII punctuation character outside code and
// the placeholder in place of each line break.
void PrepareBlock(QTextDocument& document, const QTextBlock& block, QChar placeholder)
{
    struct Edit {
        int position;
        QTextCharFormat format;
        bool lineBreak;
    };
    QList<Edit> edits;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat())
            continue;
        const bool code = IsCode(block, format);
        const QString text = fragment.text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const int position = fragment.position() + int(i);
            if (c == QChar::LineSeparator && !placeholder.isNull())
                edits.append({position, format, true});
            else if (!code && NeedsEscape(c))
                edits.append({position, format, false});
        }
    }
    // From the end, so earlier positions stay valid; each edit takes the
    // format of the character it stands by (a bold star stays in the bold).
    QTextCursor cursor(&document);
    for (qsizetype i = edits.size() - 1; i >= 0; --i) {
        const Edit& edit = edits.at(i);
        cursor.setPosition(edit.position);
        if (edit.lineBreak) {
            cursor.setPosition(edit.position + 1, QTextCursor::KeepAnchor);
            cursor.insertText(QString(placeholder), edit.format);
        } else {
            cursor.insertText(QStringLiteral("\\"), edit.format);
        }
    }
}

} // namespace

// The writer turns a line break inside a paragraph into a soft line end (read
// back as a space), and Markdown's hard break comes back from Qt's reader as a
// new paragraph (in a list, a new item). The break character itself is plain
// text to the reader and comes back as the same break, in headings and list
// items too, so it passes the writer as a placeholder.
QString FromDocument(const QTextDocument& document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    const QString raw = copy->toRawText();
    const QChar placeholder = raw.contains(QChar::LineSeparator) ? FreePlaceholder(raw) : QChar();
    for (QTextBlock block = copy->lastBlock(); block.isValid(); block = block.previous())
        PrepareBlock(*copy, block, placeholder);
    QString markdown = copy->toMarkdown(QTextDocument::MarkdownDialectGitHub);
    if (!placeholder.isNull())
        markdown.replace(placeholder, QChar::LineSeparator);
    return markdown;
}

} // namespace NoteMarkdown
