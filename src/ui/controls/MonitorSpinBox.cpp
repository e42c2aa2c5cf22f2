/*
 * Shows a labelled number field whose button opens a slider for the same value. The spin box holds
 * that value: the slider is loaded from it at each opening and its moves are written back, so
 * typing, setValue and dragging end in the same valueChanged. Pop-up and slider are created at the
 * first opening and then reused.
 */
#include "ui/controls/MonitorSpinBox.h"

#include "ui/controls/CustomDoubleSpinBox.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/PopUpWidget.h"
#include "ui/controls/SmoothSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <cmath>

MonitorSpinBox::MonitorSpinBox(const QString& labelText, QWidget* parent)
    : QWidget(parent)
{
    CreateWidgets(labelText);
    CreateLayout();
    CreateConnections();
}

void MonitorSpinBox::CreateWidgets(const QString& labelText)
{
    container = new QWidget(this);
    label = new QLabel(QStringLiteral("%1:").arg(labelText), this);
    spinBox = new CustomDoubleSpinBox(container);
    spinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Gets no parent here; adding it to the container's layout in CreateLayout makes it the
    // container's child.
    dropDownButton = FlatButton::Create(IconImage(QStringLiteral(":/icons/dropdown.png")), QSize(14, 20), 2, QString());

    // Field and button read as one control: the container takes the field's
    // base colour as its background.
    container->setAutoFillBackground(true);
    QPalette palette = container->palette();
    // Set without a colour group, so the active, inactive and disabled states share this brush.
    palette.setBrush(QPalette::Window, spinBox->palette().brush(QPalette::Current, QPalette::Base));
    container->setPalette(palette);
}

void MonitorSpinBox::CreateLayout()
{
    auto* inner = new QHBoxLayout(container);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(spinBox);
    inner->addWidget(dropDownButton);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(label);
    outer->addSpacing(4);
    outer->addWidget(container);
}

void MonitorSpinBox::CreateConnections()
{
    connect(spinBox, &QDoubleSpinBox::valueChanged, this, [this] { emit valueChanged(spinBox->value()); });
    connect(dropDownButton, &FlatButton::clicked, this, &MonitorSpinBox::ShowSlider);
}

// Qt's double spin box clamps a value to its range and rounds it to its decimals, so set those
// before a value that depends on them.
void MonitorSpinBox::setValue(double value) { spinBox->setValue(value); }
double MonitorSpinBox::value() const { return spinBox->value(); }
void MonitorSpinBox::setMinimum(double minimum) { spinBox->setMinimum(minimum); }
void MonitorSpinBox::setMaximum(double maximum) { spinBox->setMaximum(maximum); }
void MonitorSpinBox::setSingleStep(double step) { spinBox->setSingleStep(step); }
void MonitorSpinBox::setDecimals(int decimals) { spinBox->setDecimals(decimals); }
void MonitorSpinBox::setSuffix(const QString& suffix) { spinBox->setSuffix(suffix); }

void MonitorSpinBox::ShowSlider()
{
    if (popUp && !popUp->IsReopenAllowed())
        return; // the click that has just closed it

    if (!popUp) {
        popUp = new PopUpWidget(this);
        slider = new SmoothSlider();
        slider->setOrientation(Qt::Horizontal);
        slider->setFixedSize(100, 24);
        connect(slider, &QSlider::valueChanged, this, &MonitorSpinBox::OnSliderValueChanged);
        popUp->AddWidget(slider);
        popUp->RebuildLayout();
        popUp->setContentsMargins(4, 0, 4, 0);
        // The margins widen it; placed below with the size it shows at.
        popUp->resize(popUp->sizeHint());
    }

    {
        // Hundredths, rounded: a truncation would open 0.29 at 28 (0.29 × 100
        // is 28.999... in double precision).
        const auto hundredths = [](double v) { return static_cast<int>(std::lround(v * 100.0)); };
        // Unblocked, these setters would write back into the spin box: a value of 0.125 loads as
        // 13 and would return as 0.13, and a new minimum could push the old slider position into
        // the field before its value is read.
        const QSignalBlocker blocker(slider);
        slider->setMinimum(hundredths(spinBox->minimum()));
        slider->setMaximum(hundredths(spinBox->maximum()));
        slider->setSingleStep(hundredths(spinBox->singleStep()));
        slider->setValue(hundredths(spinBox->value()));
    }

    // Below the field, further left the higher the value. Every use has a
    // positive maximum; another one places the pop-up as for value 0.
    const QPoint g = mapToGlobal(dropDownButton->pos());
    const double maximum = spinBox->maximum();
    const double fraction = maximum > 0.0 ? spinBox->value() / maximum : 0.0;
    // Centres the pop-up on g.x() + width() at value 0 and on g.x() at the maximum. With width
    // 120, pop-up width 108 and value 0.25 of 1, left is g.x() + 90 - 54.
    const int left = static_cast<int>(g.x() + width() * (1.0 - fraction) - popUp->width() * 0.5);
    popUp->move(left, g.y() + height() + 2);
    popUp->show();
    setFocus(Qt::PopupFocusReason);
}

void MonitorSpinBox::OnSliderValueChanged(int value)
{
    if (!slider)
        return;
    // The float product for 29 is slightly below 0.29; a spin box with two decimals rounds it back
    // to 0.29.
    spinBox->setValue(static_cast<double>(static_cast<float>(value) * 0.01f));
}
