#pragma once

#include <QFrame>
#include <QTimer>

class FlatButton;
class MoreTextEdit;
class QLabel;
class QMenu;

// One note of the notes panel: a header bar in the label's colour with the
// frame text and two buttons (edit, label) shown on hover, over a preview of
// the note (MoreTextEdit). The card only reports what the user does through
// its signals; the panel makes every change and removes the card, always
// with deleteLater, since a change may arrive while the card's own menu runs.
//
// GUI thread only.
class NoteWidget : public QFrame
{
    Q_OBJECT

public:
    static constexpr int kHeight = 150; // every card's fixed height

    NoteWidget(int frame, int frameOffset, const QString& text, int labelIndex, QMenu* labelMenu,
               QWidget* parent = nullptr);

    int GetFrame() const { return frame; }
    void SetFrameOffset(int offset);
    void SetHeaderText(const QString& text);
    QString GetHeaderText() const;
    void SetText(const QString& markdown);
    void SetLabelIndex(int index);
    int GetLabelIndex() const { return labelIndex; }
    void SetHighlighted(bool active);
    void ClearHighlight();
    bool IsSelected() const { return selected; }
    void SetPlaying(bool playing);
    void SetButtonsEnabled(bool enabled);
    MoreTextEdit* GetTextView() const { return textView; }
    FlatButton* GetEditButton() const { return editButton; }
    FlatButton* GetLabelButton() const { return labelButton; }
    QColor GetFrameColor() const;

    // The colours of a highlighted card (paused on its frame) and of any
    // other card; taken from the first card's palette.
    static QColor HighlightFrameColor();
    static QColor NormalFrameColor();

    void ShowLabelMenu();

signals:
    void Selected(int frame);
    void EditRequested(bool editModeEnabled);
    void LabelIndexChangeRequested(int frame, int index);
    void DeleteNoteRequested(int frame);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnClicked();
    void OnLabelActionTriggered();
    void OnPress();
    void OnDoubleClick();
    void SelectUnlessSelected();
    void SetFrameColor(const QColor& color);
    void SetButtonsVisible(bool visible);

    QMenu* labelMenu = nullptr; // the panel's
    int frame = 0;
    int frameOffset = 0;
    int labelIndex = -1;
    bool selected = false;
    bool playing = false;
    QTimer menuGuardTimer;
    bool labelMenuOpen = false;
    bool buttonsEnabled = false;

    QLabel* headerLabel = nullptr;
    FlatButton* editButton = nullptr;
    FlatButton* labelButton = nullptr;
    MoreTextEdit* textView = nullptr;
};
