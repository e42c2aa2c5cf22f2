/*
 * Answers the document's resource requests with a blank one-pixel image, looking at neither the
 * type nor the name.
 */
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
    QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    return blank;
}
