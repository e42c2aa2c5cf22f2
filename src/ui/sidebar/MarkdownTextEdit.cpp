#include "ui/sidebar/MarkdownTextEdit.h"

#include "ui/sidebar/NoteSourceText.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

MarkdownTextEdit::MarkdownTextEdit(const QFont& font, QWidget* parent)
    : NoteTextEdit(parent)
    , textFont(font)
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

void MarkdownTextEdit::SetSourceMode(bool on)
{
    if (on == sourceMode)
        return;
    sourceMode = on;
    setPlainText(QString()); // not laid out again in the new font and wrap
    QFont font = textFont;
    if (on)
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    document()->setDefaultFont(font);
    // Long unbroken words wrap anywhere in the source: searching them for a
    // word boundary on every line is what costs the square.
    setWordWrapMode(on ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

void MarkdownTextEdit::keyPressEvent(QKeyEvent* event)
{
    // Read-only (view mode), the text edit's own handling changes nothing.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
        if (sourceMode) {
            QTextCursor cursor = textCursor();
            NoteSourceText::Insert(cursor, QStringLiteral("\n"));
            setTextCursor(cursor);
        } else {
            InsertPlainParagraph();
        }
        event->accept();
        return;
    }
    if (sourceMode)
        StepOverDisplayBreaks(event);
    NoteTextEdit::keyPressEvent(event);
}

// A display break and the paragraph end before it are one place of the
// source: before a key moves or deletes backwards from a paragraph's start
// (forwards from its end), the cursor moves over the display breaks there,
// so the key acts on the source's next character.
void MarkdownTextEdit::StepOverDisplayBreaks(const QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool back = key == Qt::Key_Left || key == Qt::Key_Backspace;
    if (!arrow && key != Qt::Key_Backspace && key != Qt::Key_Delete)
        return;
    QTextCursor cursor = textCursor();
    const bool select = arrow && (event->modifiers() & Qt::ShiftModifier);
    if (cursor.hasSelection() && !select)
        return; // the key acts on the selection
    const auto mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    bool moved = false;
    if (back) {
        while (cursor.atBlockStart() && NoteSourceText::IsContinuation(cursor.block()))
            moved = cursor.movePosition(QTextCursor::PreviousCharacter, mode) || moved;
    } else {
        while (cursor.atBlockEnd() && NoteSourceText::IsContinuation(cursor.block().next()))
            moved = cursor.movePosition(QTextCursor::NextCharacter, mode) || moved;
    }
    if (moved)
        setTextCursor(cursor);
}

QMimeData* MarkdownTextEdit::createMimeDataFromSelection() const
{
    if (!sourceMode)
        return NoteTextEdit::createMimeDataFromSelection();
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(NoteSourceText::Text(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void MarkdownTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (!sourceMode) {
        NoteTextEdit::insertFromMimeData(source);
        return;
    }
    if (isReadOnly() || !source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    NoteSourceText::Insert(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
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
