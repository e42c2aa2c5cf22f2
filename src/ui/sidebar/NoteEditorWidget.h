#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class FlatButton;
class MarkdownTextEdit;
class QFrame;
class QLabel;
class QMenu;
class QTextCharFormat;
class QVBoxLayout;

// Edits the note of one frame as rich text and hands it back as Markdown: a
// header bar (frame text on the label colour, label and delete buttons) over
// a framed text area. In edit mode a toolbar offers text styles (normal text
// and three heading levels), bold, italic, numbered and bulleted lists, Save
// and Discard; in view mode the text is read-only and a click into it starts
// editing.
//
// The stored form is NoteMarkdown's (Qt's Markdown, GitHub dialect, typed
// punctuation escaped). The label menu belongs to the notes panel and is
// shared; the editor connects to its actions only while it shows it.
//
// GUI thread only.
class NoteEditorWidget : public QWidget
{
    Q_OBJECT

public:
    explicit NoteEditorWidget(QMenu* labelMenu, QWidget* parent = nullptr);

    void SetFrame(int frame) { this->frame = frame; }
    int GetFrame() const { return frame; }
    void SetHeaderText(const QString& text);
    QString GetHeaderText() const { return headerText; }
    void SetLabelIndex(int index);
    int GetLabelIndex() const { return labelIndex; }
    void SetText(const QString& markdown);
    void SetEditMode(bool on);
    bool IsEditMode() const { return editMode; }
    bool IsModified() const { return modified; }
    // A note too large or too heavy (big tables) for the rich-text layout is
    // shown and edited as its Markdown source, so the editor never freezes.
    bool IsSourceShown() const { return sourceShown; }
    static bool ShowsAsSource(const QString& markdown);
    static constexpr qsizetype kRichTextLimit = 16 * 1024; // characters
    static constexpr qsizetype kRichTableCells = 100;      // of one table, header included
    bool IsNew() const { return isNew; }
    // -1 for a selection of mixed levels.
    int GetHeadingLevel() const;
    // QTextListFormat::Style of the current (or first selected) list block,
    // 0 outside lists.
    int GetListStyle() const;
    MarkdownTextEdit* GetTextEdit() const { return textEdit; }

    static const QStringList& HeadingStyleNames();

    void OnUndoAvailable(bool available);
    void Save();
    void RequestDeleteNote();
    void ShowLabelMenu();
    void OnLabelActionTriggered();
    void ShowHeadingMenu();
    void SetHeadingLevelFromSender();
    void SetHeadingLevel(int level);
    void ToggleBold();
    void ToggleItalic();
    void ToggleNumberedList();
    void ToggleBulletList();
    void UpdateFormatButtons(const QTextCharFormat& format);
    void UpdateStyleButtons();

signals:
    void SaveRequested(int frame, QString text, int labelIndex);
    void LabelIndexChangeRequested(int frame, int labelIndex);
    void DeleteNoteRequested(int frame);
    void EditModeChanged();
    void Discarded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void MeasureHeadingStyles();
    void ApplyEditMode(bool on);
    void ToggleList(int style);
    void BuildHeadingMenu();

    int frame = -1;
    QString headerText;
    int labelIndex = -1;
    bool editMode = true;
    bool isNew = false;
    bool modified = false;
    bool sourceShown = false; // the text area holds the note's Markdown as plain text

    QMenu* labelMenu = nullptr;   // the panel's; may be null
    QMenu* headingMenu = nullptr; // child, built on first use
    std::array<double, 7> headingSizes{};
    std::array<int, 7> headingWeights{};
    QTimer labelMenuGuardTimer;
    QTimer headingMenuGuardTimer;

    QLabel* headerLabel = nullptr;
    FlatButton* labelButton = nullptr;
    FlatButton* deleteButton = nullptr;
    MarkdownTextEdit* textEdit = nullptr;
    QFrame* textFrame = nullptr;
    QWidget* toolbar = nullptr;
    FlatButton* stylesButton = nullptr;
    FlatButton* boldButton = nullptr;
    FlatButton* italicButton = nullptr;
    FlatButton* numberedListButton = nullptr;
    FlatButton* bulletedListButton = nullptr;
    FlatButton* saveButton = nullptr;
    FlatButton* discardButton = nullptr;
    QVBoxLayout* mainLayout = nullptr;
};
