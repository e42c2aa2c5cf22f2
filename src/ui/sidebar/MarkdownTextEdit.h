#pragma once

#include "ui/sidebar/NoteTextEdit.h"

class QFont;

// The note editor's text area: Return and Enter start a plain paragraph,
// spaced like a Markdown paragraph, never a heading and without the bold,
// italic or heading size of the text before it (a paragraph inside a list
// stays in the list). Shift+Return breaks the line inside the paragraph.
//
// GUI thread only.
class MarkdownTextEdit : public NoteTextEdit
{
    Q_OBJECT

public:
    MarkdownTextEdit(const QFont& font, QWidget* parent = nullptr);

    double GetBlockMargin() const { return blockMargin; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InsertPlainParagraph();

    double blockMargin = 0.0; // top margin of a Markdown paragraph
};
