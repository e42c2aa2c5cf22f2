/*
 * Keeps a spin box and its range label together, and reports the number when Return is pressed in
 * the box's inner line edit, not at each typed digit.
 */
#include "ui/controls/GoToFrameWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

GoToFrameWidget::GoToFrameWidget(QWidget* parent)
    : QWidget(parent)
    , label(new QLabel)
    , spinBox(new QSpinBox)
{
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 6, 20, 20);
    layout->addWidget(label);
    layout->addWidget(spinBox);
    connect(spinBox->findChild<QLineEdit*>(), &QLineEdit::returnPressed, this, &GoToFrameWidget::SubmitFrame);
}

void GoToFrameWidget::SetFrame(int frame)
{
    // The spin box clamps to its range, which starts as 0 to 99, so SetFrameRange has to come
    // first for larger numbers.
    spinBox->setValue(frame);
}

void GoToFrameWidget::SetFrameRange(int minimum, int maximum)
{
    spinBox->setRange(minimum, maximum);
    label->setText(QStringLiteral("Frame Number (%1 - %2):").arg(minimum).arg(maximum));
}

void GoToFrameWidget::SubmitFrame()
{
    emit FrameChanged(spinBox->value());
    QWidget* parent = parentWidget();
    if (parent && parent->isWindow() && parent->windowType() == Qt::Popup)
        parent->close();
}

void GoToFrameWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Selected on opening, so the first digit typed replaces the old number.
    spinBox->selectAll();
    spinBox->setFocus(Qt::OtherFocusReason);
}
