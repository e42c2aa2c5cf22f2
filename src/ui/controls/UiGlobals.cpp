#include "ui/controls/UiGlobals.h"

#include <QApplication>
#include <QFrame>
#include <QMainWindow>

namespace UiGlobals {

QMainWindow* FindMainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            return window;
    }
    return nullptr;
}

namespace {

QFrame* CreateSeparator(QFrame::Shape shape)
{
    auto* line = new QFrame();
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    line->setLineWidth(1);
    line->setStyleSheet(QStringLiteral("background-color:rgb(100, 100, 100)"));
    return line;
}

} // namespace

QFrame* CreateHorizontalSeparator()
{
    QFrame* line = CreateSeparator(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

QFrame* CreateVerticalSeparator()
{
    QFrame* line = CreateSeparator(QFrame::VLine);
    line->setFixedWidth(1);
    line->setFixedHeight(20);
    return line;
}

} // namespace UiGlobals
