#include "ui/sidebar/NoteSourceText.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <array>

namespace NoteSourceText {

namespace {

// The block property holding the break before a paragraph: an index into
// the table below. A paragraph without it follows a "\n".
constexpr int kBreakProperty = QTextFormat::UserProperty + 0x5354;
constexpr int kDisplayBreak = 0;

// The line breaks of a source other than "\n" that the document takes as
// paragraph ends (QTextCursor's insertText ends a paragraph at each).
const std::array<QString, 6>& BreakTexts()
{
    static const std::array<QString, 6> texts = {
        QString(),                // a display break: nothing in the source
        QStringLiteral("\r\n"),
        QStringLiteral("\r"),
        QString(QChar::ParagraphSeparator),
        QString(QChar(0xFDD0)),   // a frame's start to the document
        QString(QChar(0xFDD1)),   // a frame's end
    };
    return texts;
}

// The break starting at a position of the text: its index in BreakTexts, -1
// for "\n", -2 for none.
int BreakAt(const QString& text, qsizetype at, qsizetype& length)
{
    const QChar c = text.at(at);
    length = 1;
    if (c == QLatin1Char('\n'))
        return -1;
    if (c == QLatin1Char('\r')) {
        if (at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n')) {
            length = 2;
            return 1;
        }
        return 2;
    }
    if (c == QChar::ParagraphSeparator)
        return 3;
    if (c.unicode() == 0xFDD0)
        return 4;
    if (c.unicode() == 0xFDD1)
        return 5;
    return -2;
}

// Appends one source line in pieces of at most kPieceLength characters (a
// surrogate pair is never split), noting the display breaks.
void AppendLine(QStringView line, QString& display, QList<int>& breaks)
{
    while (line.size() > kPieceLength) {
        qsizetype length = kPieceLength;
        if (line.at(length).isLowSurrogate() && line.at(length - 1).isHighSurrogate())
            --length;
        display += line.left(length);
        display += QLatin1Char('\n');
        breaks.append(kDisplayBreak);
        line = line.mid(length);
    }
    display += line;
}

QString BreakBefore(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    if (!format.hasProperty(kBreakProperty))
        return QStringLiteral("\n");
    const int index = format.intProperty(kBreakProperty);
    return index >= 0 && index < int(BreakTexts().size()) ? BreakTexts().at(index) : QStringLiteral("\n");
}

// The display text of a source, every break a "\n", and the break before
// each paragraph after the first, in order.
QString DisplayText(const QString& text, QList<int>& breaks)
{
    QString display;
    display.reserve(text.size() + text.size() / kPieceLength + 1);
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype length = 0;
        const int breakIndex = BreakAt(text, i, length);
        if (breakIndex == -2)
            continue;
        AppendLine(QStringView(text).mid(lineStart, i - lineStart), display, breaks);
        display += QLatin1Char('\n');
        breaks.append(breakIndex);
        i += length - 1;
        lineStart = i + 1;
    }
    AppendLine(QStringView(text).mid(lineStart), display, breaks);
    return display;
}

// Gives the paragraphs after the given one their breaks; a paragraph that
// has one it should not have (made by a split) loses it.
void SetBreaks(QTextCursor& formatter, QTextBlock block, const QList<int>& breaks, bool clearOthers)
{
    for (const int breakIndex : breaks) {
        block = block.next();
        if (breakIndex < 0 && !clearOthers)
            continue;
        formatter.setPosition(block.position());
        QTextBlockFormat format = block.blockFormat();
        if (breakIndex < 0)
            format.clearProperty(kBreakProperty);
        else
            format.setProperty(kBreakProperty, breakIndex);
        formatter.setBlockFormat(format);
    }
}

} // namespace

// The text goes in as the edit's plain text, which the layout takes as a new
// document: it lays out only what is shown, the rest later in steps. The
// breaks are set inside the same edit block, before the layout sees the
// text, and outside the undo history.
void Load(QTextEdit& edit, const QString& source)
{
    QList<int> breaks;
    const QString display = DisplayText(source, breaks);
    if (std::all_of(breaks.cbegin(), breaks.cend(), [](int breakIndex) { return breakIndex < 0; })) {
        edit.setPlainText(source); // only "\n" breaks: the display text is the source
        return;
    }
    QTextDocument* document = edit.document();
    QTextCursor formatter(document);
    formatter.beginEditBlock();
    edit.setPlainText(display);
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    SetBreaks(formatter, document->begin(), breaks, false);
    formatter.endEditBlock();
    document->setUndoRedoEnabled(undo);
    document->setModified(false);
}

// The text goes in with one insertText, every break as "\n" (a text buffer
// grown piece by piece costs a copy of it each time); the paragraphs made
// then get their breaks in the same edit block, so the layout sees one
// change and undo takes it back in one step.
void Insert(QTextCursor& cursor, const QString& text)
{
    QList<int> breaks;
    const QString display = DisplayText(text, breaks);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    // The paragraphs made take the format of the one the cursor is in.
    const bool inherited = cursor.blockFormat().hasProperty(kBreakProperty);
    const QTextBlock block = cursor.block();
    cursor.insertText(display);
    QTextCursor formatter(cursor);
    SetBreaks(formatter, block, breaks, inherited);
    cursor.endEditBlock();
}

QString Text(const QTextDocument& document, int from, int to)
{
    const int end = document.characterCount() - 1; // the last paragraph's end
    if (to < 0 || to > end)
        to = end;
    QString text;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        // The break before a paragraph stands at the position before it.
        if (block.position() > from)
            text += BreakBefore(block);
        const int start = std::max(from, block.position()) - block.position();
        const int stop = std::min(to, block.position() + block.length() - 1) - block.position();
        text += QStringView(block.text()).mid(start, stop - start);
    }
    return text;
}

bool IsContinuation(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(kBreakProperty) && format.intProperty(kBreakProperty) == kDisplayBreak;
}

} // namespace NoteSourceText
