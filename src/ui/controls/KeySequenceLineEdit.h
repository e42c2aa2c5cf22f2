#pragma once

#include <QLineEdit>

// The field that captures one key combination: every key press other than a
// lone modifier replaces the text with the key and its Shift, Control, Alt
// and Meta modifiers in portable form ("Ctrl+Shift+K") and emits textEdited.
// Typed characters never enter the field.
//
// GUI thread only.
class KeySequenceLineEdit : public QLineEdit
{
public:
    explicit KeySequenceLineEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
