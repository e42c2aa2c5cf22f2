#pragma once

#include <QPlainTextEdit>

// The console's read-only output pane; its context menu offers
// "Clear Output".
//
// GUI thread only.
class ConsoleOutput : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit ConsoleOutput(QWidget* parent = nullptr);

public slots:
    void ShowContextMenu(const QPoint& pos);
};
