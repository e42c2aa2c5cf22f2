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
    return c == QChar::LineSeparator || (c.unicode() < 128 && punctuation.contains(c));
}

// Code keeps its characters: the writer fences fixed-pitch text and md4c
// keeps backslashes inside code.
bool IsCode(const QTextBlock& block, const QTextCharFormat& format)
{
    const QTextBlockFormat blockFormat = block.blockFormat();
    return blockFormat.hasProperty(QTextFormat::BlockCodeFence) || blockFormat.nonBreakableLines() ||
           format.fontFixedPitch() || QFontInfo(format.font()).fixedPitch();
}

void EscapeBlock(QTextDocument& document, const QTextBlock& block)
{
    struct Escape {
        int position;
        QTextCharFormat format;
    };
    QList<Escape> escapes;
    // A heading is one line in Markdown: a break in it cannot be kept, and an
    // escaped one would leave a stray backslash at the heading's end.
    const bool heading = block.blockFormat().headingLevel() > 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat() || IsCode(block, format))
            continue;
        const QString text = fragment.text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (NeedsEscape(c) && !(heading && c == QChar::LineSeparator))
                escapes.append({fragment.position() + int(i), format});
        }
    }
    // From the end, so earlier positions stay valid; each backslash takes the
    // format of the character it escapes (a bold star stays inside the bold).
    QTextCursor cursor(&document);
    for (qsizetype i = escapes.size() - 1; i >= 0; --i) {
        cursor.setPosition(escapes[i].position);
        cursor.insertText(QStringLiteral("\\"), escapes[i].format);
    }
}

} // namespace

QString FromDocument(const QTextDocument& document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    for (QTextBlock block = copy->lastBlock(); block.isValid(); block = block.previous())
        EscapeBlock(*copy, block);
    return copy->toMarkdown(QTextDocument::MarkdownDialectGitHub);
}

} // namespace NoteMarkdown
