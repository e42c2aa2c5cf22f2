#include "ui/sidebar/MarkdownTextEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

MarkdownTextEdit::MarkdownTextEdit(const QFont& font, QWidget* parent)
    : NoteTextEdit(parent)
{
    document()->setDefaultFont(font);

    // The reader spaces paragraphs with a top margin; new paragraphs take
    // the same, so typed text looks as it will when loaded again.
    QTextDocument probe;
    probe.setDefaultFont(font);
    probe.setMarkdown(QStringLiteral("Block1\n\nBlock2"), QTextDocument::MarkdownDialectGitHub);
    const QTextBlock second = probe.begin().next();
    if (second.isValid())
        blockMargin = second.blockFormat().doubleProperty(QTextFormat::BlockTopMargin);
    else
        blockMargin = QFontMetrics(this->font()).height() / 2.0;
}

void MarkdownTextEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        InsertPlainParagraph();
        event->accept();
        return;
    }
    NoteTextEdit::keyPressEvent(event);
}

void MarkdownTextEdit::InsertPlainParagraph()
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat = cursor.blockFormat();
    blockFormat.setHeadingLevel(0);
    blockFormat.setTopMargin(blockMargin);
    blockFormat.setBottomMargin(0);
    QTextCharFormat charFormat;
    charFormat.setFont(document()->defaultFont(), QTextCharFormat::FontPropertiesAll);
    cursor.insertBlock(blockFormat, charFormat);
    cursor.setCharFormat(charFormat);
    cursor.endEditBlock();
    setTextCursor(cursor);
}
