/*
 * Builds the prompt and forwards value and limits to the spin box, which holds the only copy of
 * the number; the buttons just end the dialog as accepted or rejected, so the value stays readable
 * afterwards.
 */
#include "ui/dialogs/IntInputDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

IntInputDialog::IntInputDialog(const QString& title, const QString& labelText, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumWidth(320);

    label = new QLabel(labelText, this);
    spinBox = new QSpinBox(this);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spinBox->setValue(0);
    okButton = new QPushButton(tr("Ok"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(spinBox);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void IntInputDialog::SetLabelText(const QString& text)
{
    label->setText(text);
}

// The spin box clamps to its current range, which in Qt starts as 0 to 99: SetValue(150) before
// SetMaximum(200) leaves 99. Set the limits first.
void IntInputDialog::SetValue(int value)
{
    spinBox->setValue(value);
}

int IntInputDialog::GetValue() const
{
    return spinBox->value();
}

// Raising the minimum above the current value moves the value up to it.
void IntInputDialog::SetMinimum(int minimum)
{
    spinBox->setMinimum(minimum);
}

void IntInputDialog::SetMaximum(int maximum)
{
    spinBox->setMaximum(maximum);
}

void IntInputDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    spinBox->setFocus(Qt::OtherFocusReason);
}
