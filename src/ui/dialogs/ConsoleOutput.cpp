/*
 * Replaces the text edit's standard context menu with one that can only clear the pane.
 */
#include "ui/dialogs/ConsoleOutput.h"

#include <QMenu>

ConsoleOutput::ConsoleOutput(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ConsoleOutput::ShowContextMenu);
}

void ConsoleOutput::ShowContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    menu.addAction(tr("Clear Output"), this, &QPlainTextEdit::clear);
    // Blocks until the menu closes, so a local menu suffices.
    menu.exec(mapToGlobal(pos));
}
