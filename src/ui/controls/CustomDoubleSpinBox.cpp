#include "ui/controls/CustomDoubleSpinBox.h"

#include <QLineEdit>
#include <QTimer>

void CustomDoubleSpinBox::focusInEvent(QFocusEvent*)
{
    // Selected once the focus change has been processed; the base handling
    // would place the cursor instead.
    QTimer::singleShot(0, lineEdit(), &QLineEdit::selectAll);
}
