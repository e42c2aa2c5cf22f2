/*
 * Empties and focuses the edit on each show, forwards its changes as TextChanged while the pop-up
 * is visible, and drops that connection on close before announcing PopupClosed.
 */
#include "ui/viewer/TextToolPopup.h"

#include "app/Settings.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TextToolPopup::TextToolPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup)
{
    setFocusPolicy(Qt::NoFocus);
    textEdit = new QPlainTextEdit();
    QFont font = textEdit->font();
    font.setPointSize(10);
    textEdit->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the edit to the layout makes this pop-up its parent and owner.
    layout->addWidget(textEdit);
}

void TextToolPopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    textEdit->clear();
    textEdit->setFocus(Qt::PopupFocusReason);
    if (settings::showAnnotationTextBox)
        raise();
    else
        lower();
    // Connected after clear(), so reopening after a close sends no TextChanged for the emptied
    // edit. UniqueConnection prevents doubled signals when a show follows a hide without a close.
    connect(textEdit, &QPlainTextEdit::textChanged, this, &TextToolPopup::OnTextChanged, Qt::UniqueConnection);
}

void TextToolPopup::OnTextChanged()
{
    if (isVisible())
        emit TextChanged(textEdit->toPlainText());
}

void TextToolPopup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextToolPopup::closeEvent(QCloseEvent* event)
{
    disconnect(textEdit, &QPlainTextEdit::textChanged, this, &TextToolPopup::OnTextChanged);
    QWidget::closeEvent(event);
    emit PopupClosed();
}
