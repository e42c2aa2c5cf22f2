#pragma once

#include <QWidget>

// The translucent cover a side-bar section shows while a dragged section
// header would be dropped on it: white at alpha 50 over the whole widget.
// Paints nothing without a parent. GUI thread only.
class SideBarOverlayWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SideBarOverlayWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
