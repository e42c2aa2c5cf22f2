#pragma once

#include <QDoubleSpinBox>

// A double spin box that selects its whole text whenever it gets the focus.
//
// GUI thread only.
class CustomDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    void focusInEvent(QFocusEvent* event) override;
};
