/*
 * Finds the error and warning tags in each text block with two shared patterns and colours just
 * the tag.
 */
#include "ui/dialogs/ConsoleHighlighter.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& ErrorPattern()
{
    // Compiled once, on first use, because highlighting runs for every changed line. The brackets
    // are escaped: unescaped, they would form a character class that matches a single letter.
    static const QRegularExpression pattern(QStringLiteral("\\[ERROR\\]"));
    return pattern;
}

const QRegularExpression& WarningPattern()
{
    static const QRegularExpression pattern(QStringLiteral("\\[WARNING\\]"));
    return pattern;
}

} // namespace

ConsoleHighlighter::ConsoleHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    errorFormat.setForeground(QBrush(Qt::red, Qt::SolidPattern));
    warningFormat.setForeground(QBrush(Qt::yellow, Qt::SolidPattern));
}

void ConsoleHighlighter::highlightBlock(const QString& text)
{
    // Only the first tag of each kind: a message quoting another one keeps
    // its quoted tags uncoloured.
    const QRegularExpressionMatch error = ErrorPattern().match(text);
    if (error.hasMatch())
        setFormat(int(error.capturedStart()), int(error.capturedLength()), errorFormat);
    // Checked independently of the error tag, so one line can show both colours.
    const QRegularExpressionMatch warning = WarningPattern().match(text);
    if (warning.hasMatch())
        setFormat(int(warning.capturedStart()), int(warning.capturedLength()), warningFormat);
}
