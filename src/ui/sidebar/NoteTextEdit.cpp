#include "ui/sidebar/NoteTextEdit.h"

#include <QImage>

NoteTextEdit::NoteTextEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

QVariant NoteTextEdit::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return QImage();
}
