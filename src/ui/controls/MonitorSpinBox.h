#pragma once

#include <QString>
#include <QWidget>

class CustomDoubleSpinBox;
class FlatButton;
class PopUpWidget;
class QLabel;
class SmoothSlider;

// A compact labelled number field: "label:", a spin box without step
// buttons and a drop-down button that opens a pop-up slider editing the same
// value in hundredths of a unit.
//
// GUI thread only.
class MonitorSpinBox : public QWidget
{
    Q_OBJECT

public:
    explicit MonitorSpinBox(const QString& label, QWidget* parent = nullptr);

    // Forwarded to the inner spin box.
    void setValue(double value);
    double value() const;
    void setMinimum(double minimum);
    void setMaximum(double maximum);
    void setSingleStep(double step);
    void setDecimals(int decimals);
    void setSuffix(const QString& suffix);

    CustomDoubleSpinBox* SpinBox() const { return spinBox; }
    FlatButton* DropDownButton() const { return dropDownButton; }
    // Null until the slider is first shown.
    PopUpWidget* SliderPopUp() const { return popUp; }
    SmoothSlider* Slider() const { return slider; }

public slots:
    // Opens the slider pop-up below the field, synchronised with the spin box
    // without a valueChanged; nothing while the pop-up's guard runs.
    void ShowSlider();
    void OnSliderValueChanged(int value);

signals:
    void valueChanged(double val);

private:
    void CreateWidgets(const QString& label);
    void CreateLayout();
    void CreateConnections();

    QWidget* container = nullptr;
    QLabel* label = nullptr;
    CustomDoubleSpinBox* spinBox = nullptr;
    FlatButton* dropDownButton = nullptr;
    PopUpWidget* popUp = nullptr;
    SmoothSlider* slider = nullptr;
};
