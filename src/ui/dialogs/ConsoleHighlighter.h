#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Colours the first "[ERROR]" tag of each console line red and the first
// "[WARNING]" tag yellow; the rest of the line keeps the default format.
//
// GUI thread only (lives with its document).
class ConsoleHighlighter : public QSyntaxHighlighter
{
public:
    explicit ConsoleHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat errorFormat;
    QTextCharFormat warningFormat;
};
