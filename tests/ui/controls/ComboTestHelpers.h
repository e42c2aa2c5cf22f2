#pragma once

// Driving a MonitorComboBox as a user does: open its pop-up with a press and
// click a row of the list.

#include "ui/controls/MonitorComboBox.h"
#include "ui/controls/PopUpWidget.h"

#include <QListWidget>
#include <QtTest>

namespace combotest {

// Opens the pop-up (waiting out the guard of a previous opening).
inline bool Open(MonitorComboBox* box)
{
    if (box->PopUp() && !QTest::qWaitFor([box] { return box->PopUp()->IsReopenAllowed(); }, 2000))
        return false;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, 5));
    return box->PopUp() && box->PopUp()->isVisible();
}

// Opens the pop-up and clicks the row.
inline bool Choose(MonitorComboBox* box, int row)
{
    if (!Open(box))
        return false;
    QListWidget* list = box->List();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    return true;
}

// The row the box shows: its list's current row (the list exists once the
// pop-up has been opened; this opens and closes it when needed).
inline int ShownRow(MonitorComboBox* box)
{
    if (!box->List()) {
        if (!Open(box))
            return -2;
        box->PopUp()->close();
    }
    return box->List()->currentRow();
}

} // namespace combotest
