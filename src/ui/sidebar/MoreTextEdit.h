#pragma once

#include "ui/sidebar/NoteTextEdit.h"

#include <QString>
#include <QStringList>

// The preview of a note card: the note's Markdown shown read-only, never
// scrolled. When the note does not fit, it shows as many whole paragraphs as
// fit and ends with a "more..." link (MoreClicked); when not even the first
// paragraph fits with the link, it shows that paragraph's start that does.
// The link is always shown whole. The wheel goes on to the notes list.
//
// GUI thread only.
class MoreTextEdit : public NoteTextEdit
{
    Q_OBJECT

public:
    explicit MoreTextEdit(QWidget* parent = nullptr);

    void SetMarkdown(const QString& markdown);
    QString GetMarkdown() const { return markdown; }
    bool IsTruncated() const { return truncated; }
    void FitText();

    // The note's paragraphs: runs of non-blank lines; blank lines inside a
    // fenced code block do not split it.
    static QStringList SplitParagraphs(const QString& markdown);

    // The bounds of the characters of a note the preview lays out.
    static constexpr qsizetype kMinPreviewBudget = 1024;
    static constexpr qsizetype kMaxPreviewBudget = 64 * 1024;

signals:
    void MoreClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the text (with the link appended when asked) and returns the
    // document's height, rounded up.
    int Measure(const QString& text, bool withLink);
    int Measure(const QString& shownText);
    void Show(const QString& text);
    // Shows the start of a paragraph too tall for the preview and the link.
    void ShowStartOf(const QString& paragraph, int available);
    qsizetype PreviewBudget() const;

    QString markdown;
    bool truncated = false;
};
