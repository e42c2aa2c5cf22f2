#include "ui/sidebar/NoteLabels.h"

#include "app/Settings.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>

void SetNoteLabelBackground(QLabel* label, int labelIndex)
{
    const QList<QColor>& colors = settings::noteLabelColors;
    const QColor color = labelIndex >= 0 && labelIndex < colors.size()
                             ? colors.at(labelIndex)
                             : QLabel().palette().color(QPalette::Window);
    QPalette palette = label->palette();
    palette.setColor(QPalette::All, QPalette::Window, color);
    // The card draws its frame in its own WindowText colour; the text keeps
    // the application's.
    palette.setColor(QPalette::All, QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    label->setPalette(palette);
}
