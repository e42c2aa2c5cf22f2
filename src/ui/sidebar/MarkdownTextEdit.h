#pragma once

#include "ui/sidebar/NoteTextEdit.h"

#include <QFont>

class QMimeData;

// The note editor's text area: Return and Enter start a plain paragraph,
// spaced like a Markdown paragraph, never a heading and without the bold,
// italic or heading size of the text before it (a paragraph inside a list
// stays in the list). Shift+Return breaks the line inside the paragraph.
//
// In source mode it holds a note's Markdown as plain text (NoteSourceText),
// in the same font without optional shaping (kerning, ligatures), which is
// most of a long text's layout time, wrapped anywhere:
// Return starts a new source line, and the display breaks of long lines are
// invisible to the keys (the arrows, Backspace and Delete step over them), to
// copy, cut and drag, and to pasted or dropped text, which is inserted as
// source.
//
// GUI thread only.
class MarkdownTextEdit : public NoteTextEdit
{
    Q_OBJECT

public:
    MarkdownTextEdit(const QFont& font, QWidget* parent = nullptr);

    double GetBlockMargin() const { return blockMargin; }
    // Leaves the text empty when the mode changes.
    void SetSourceMode(bool on);
    bool IsSourceMode() const { return sourceMode; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void InsertPlainParagraph();
    void StepOverDisplayBreaks(const QKeyEvent* event);

    double blockMargin = 0.0; // top margin of a Markdown paragraph
    bool sourceMode = false;
    QFont textFont; // the document's default font outside source mode
};
