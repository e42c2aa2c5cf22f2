#include "ui/controls/KeySequenceLineEdit.h"

#include <QKeyEvent>
#include <QKeySequence>

KeySequenceLineEdit::KeySequenceLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void KeySequenceLineEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Lone modifiers and unknown keys capture nothing. X11 reports a lone
    // AltGr as its own key (outside Shift..Alt) with a meaningless text.
    if ((key >= Qt::Key_Shift && key <= Qt::Key_Alt) || key == Qt::Key_unknown || key == Qt::Key_AltGr)
        return;

    // The keypad and group-switch modifiers are dropped.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QKeySequence sequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
    setText(sequence.toString(QKeySequence::PortableText));
    emit textEdited(text());
}
