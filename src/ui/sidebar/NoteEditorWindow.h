#pragma once

#include <QDialog>

class FlatButton;
class NoteEditorWidget;
class QLabel;
class QMenu;

// The frameless pop-up in which a note is read and edited: a small title bar
// (the timeline's name, a close button) over a NoteEditorWidget whose
// requests it passes on. It centres itself on the active window when shown,
// takes the keyboard with the focus in the text, and closes (accepted,
// keeping an unsaved edit) when the user presses a mouse button anywhere
// else in the application; the press still reaches its target. Discard, the
// close button and Escape reject it, which drops the edit (the editor's
// frame becomes -1). The notes panel makes one and reuses it.
//
// GUI thread only.
class NoteEditorWindow : public QDialog
{
    Q_OBJECT

public:
    explicit NoteEditorWindow(QMenu* labelMenu, QWidget* parent = nullptr);

    void SetTitle(const QString& name);
    QString GetTitle() const;
    void SetFrame(int frame);
    int GetFrame() const;
    void SetHeaderText(const QString& text);
    void SetLabelIndex(int index);
    void SetText(const QString& markdown);
    void SetEditMode(bool on);
    bool IsEditMode() const;
    bool IsModified() const;
    NoteEditorWidget* GetEditor() const { return editor; }

    void reject() override;

signals:
    void SaveRequested(int frame, QString text, int labelIndex);
    void LabelIndexChangeRequested(int frame, int labelIndex);
    void DeleteNoteRequested(int frame);
    void VisibleStateChanged(bool visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The receiver is this window or a widget inside it.
    bool IsOwnReceiver(const QObject* receiver) const;

    QLabel* titleLabel = nullptr;
    FlatButton* closeButton = nullptr;
    NoteEditorWidget* editor = nullptr;
};
