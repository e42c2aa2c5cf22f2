#pragma once

#include <QComboBox>

// A combo box whose separator rows (insertSeparator) are drawn as a thin
// line and whose pop-up always opens with the current row highlighted.
//
// GUI thread only.
class EnhancedComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit EnhancedComboBox(QWidget* parent = nullptr);

    void showPopup() override;
};
