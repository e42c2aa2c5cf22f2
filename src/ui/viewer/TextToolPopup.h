#pragma once

#include <QWidget>

class QPlainTextEdit;

// The text entry pop-up of the text tool: a pop-up window with one plain-text
// edit; every edit goes out as TextChanged, and closing it (Escape or a click
// outside) ends the text stroke through PopupClosed. The viewer sizes, places
// and shows it.
//
// GUI thread only.
class TextToolPopup : public QWidget
{
    Q_OBJECT

public:
    explicit TextToolPopup(QWidget* parent = nullptr);

    QPlainTextEdit* GetTextEdit() const { return textEdit; }

public slots:
    void OnTextChanged();

signals:
    void TextChanged(const QString& text);
    void PopupClosed();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* textEdit = nullptr;
};
