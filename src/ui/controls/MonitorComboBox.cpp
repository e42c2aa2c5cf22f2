/*
 * Paints the current row's icon and text in a small box and opens a pop-up list of the rows on a
 * left click. Rows are collected in items and handed to the list when the pop-up is first built,
 * which is also when the title and selection colours are read, so these have to be set before the
 * first opening. One row index serves both items and the list, and currentRow holds the choice
 * even before the list exists.
 */
#include "ui/controls/MonitorComboBox.h"

#include "ui/controls/PopUpWidget.h"
#include "ui/controls/StateIcon.h"
#include "ui/controls/UiGlobals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int rowHeight = 26;
constexpr int separatorHeight = 4;
constexpr int textGap = 4; // between the icon square and the text, and after the text

} // namespace

void MonitorComboBox::MonitorComboBoxItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Changes the local copy of the option, so the hovered row shows its Active pixmap while the
    // item keeps its own icon.
    if (opt.state & QStyle::State_MouseOver)
        opt.icon = QIcon(opt.icon.pixmap(opt.decorationSize, QIcon::Active));
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

MonitorComboBox::MonitorComboBox(const QString& toolTip, QWidget* parent)
    : QWidget(parent)
    , title(toolTip)
{
    setFixedSize(100, 24);
    setToolTip(toolTip);
    SetSelectionStyle(true);
}

MonitorComboBox::~MonitorComboBox()
{
    // Rows that never reached the list are still the box's.
    for (QListWidgetItem* item : std::as_const(items)) {
        // An item has no list widget until BuildPopUp adds it; from then on the list owns it and
        // deletes it with itself.
        if (!item->listWidget())
            delete item;
    }
}

QListWidgetItem* MonitorComboBox::AddItem(const QString& text, const QVariant& data, bool keepCurrent)
{
    return AddIconItem(QIcon(), text, data, keepCurrent);
}

QListWidgetItem* MonitorComboBox::AddIconItem(const QIcon& rowIcon, const QString& text, const QVariant& data,
                                              bool keepCurrent)
{
    auto* item = new QListWidgetItem(rowIcon, text);
    item->setData(Qt::UserRole, data);
    item->setData(keepCurrentRole, keepCurrent);
    item->setData(separatorRole, false);
    items.append(item);
    return item;
}

void MonitorComboBox::AddSeparator()
{
    auto* item = new QListWidgetItem();
    item->setFlags(Qt::NoItemFlags);
    // A separator takes up a row index like any other item: after one row and a separator, the
    // next row is number 2. Having no flags, it cannot be selected.
    item->setData(separatorRole, true);
    items.append(item);
}

void MonitorComboBox::SetCurrentRow(int row)
{
    // Kept here even without a list, as BuildPopUp applies it later. No CurrentRowChanged is
    // emitted for a change made by code.
    currentRow = row;
    if (list)
        list->setCurrentRow(row);
    update();
}

QString MonitorComboBox::ItemText(int index) const
{
    return index >= 0 && index < Count() ? items.at(index)->text() : QString();
}

QVariant MonitorComboBox::ItemData(int index) const
{
    return index >= 0 && index < Count() ? items.at(index)->data(Qt::UserRole) : QVariant();
}

void MonitorComboBox::SetItemIcon(int index, const QIcon& rowIcon)
{
    if (index < 0 || index >= Count())
        return;
    items.at(index)->setIcon(rowIcon);
    update();
}

void MonitorComboBox::SetPopUpDirection(int direction)
{
    popUpDirection = direction;
    update();
}

void MonitorComboBox::SetIcon(const QImage& image, int row)
{
    // A set image replaces the icons of the rows, and a null one brings them back. The plain image
    // is shown while the given row is current and the tinted one for other rows; a negative row
    // turns tinting off.
    if (image.isNull()) {
        icon = QIcon();
        tintedIcon = QIcon();
        tintRow = -1;
    } else {
        const QPixmap pixmap = QPixmap::fromImage(image);
        icon = QIcon(pixmap);
        tintedIcon = QIcon(TintedPixmap(pixmap, iconHighlightColor));
        tintRow = row;
    }
    update();
}

void MonitorComboBox::SetTextVisible(bool visible)
{
    textVisible = visible;
    update();
}

void MonitorComboBox::SetSelectionStyle(bool dark)
{
    // These strings go into the list's style sheet when the pop-up is built.
    selectedTextColor = dark ? QStringLiteral("black") : QStringLiteral("white");
    selectedBackground = dark ? QStringLiteral("rgb(140, 140, 140)") : QStringLiteral("transparent");
}

void MonitorComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ShowPopUp();
}

void MonitorComboBox::ShowPopUp()
{
    if (popUp && !popUp->IsReopenAllowed())
        return; // the click that has just closed it
    // Built on first use and then reused. Placing comes after building because it reads the
    // pop-up's size, and before showing so that the pop-up does not jump.
    if (!popUp)
        BuildPopUp();
    PlacePopUp();

    // A hover highlight left from the last opening would stay until the
    // pointer moved.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list->viewport(), &leave);
    popUp->show();
    setFocus(Qt::PopupFocusReason);
}

void MonitorComboBox::BuildPopUp()
{
    popUp = new PopUpWidget(this);
    if (!title.isEmpty()) {
        titleLabel = new QLabel(QStringLiteral("<strong><i>%1</i></strong>").arg(title));
        titleLabel->setAlignment(Qt::AlignCenter);
        popUp->AddWidget(titleLabel);
    }

    list = new QListWidget();
    list->setItemDelegate(new MonitorComboBoxItemDelegate(list));
    list->setIconSize(QSize(16, 16));
    list->setStyleSheet(QStringLiteral("QListWidget::item:selected {color:%1;background-color:%2;} "
                                       "QListWidget::item:hover {color:palette(highlighted-text);"
                                       "background-color:palette(highlight);}")
                            .arg(selectedTextColor, selectedBackground));
    connect(list, &QListWidget::itemClicked, this, &MonitorComboBox::OnItemSelected);
    // The rows must be in the list before the column is measured and before separator lines can be
    // attached to them.
    for (QListWidgetItem* item : std::as_const(items))
        list->addItem(item);

    // Measured while the rows still have their natural width, before the fixed size hints below
    // replace it.
    const int w = list->sizeHintForColumn(0);
    int separators = 0;
    for (QListWidgetItem* item : std::as_const(items)) {
        const bool separator = item->data(separatorRole).toBool();
        if (separator) {
            ++separators;
            auto* line = new QFrame();
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color: rgb(127, 127, 127)"));
            list->setItemWidget(item, line);
        }
        if (w >= 0)
            item->setSizeHint(QSize(w, separator ? separatorHeight : rowHeight));
    }
    if (currentRow >= 0 && currentRow < Count())
        list->setCurrentRow(currentRow);

    const int titleWidth = titleLabel ? titleLabel->sizeHint().width() : 0;
    const int others = Count() - separators;
    // The scroll bars are off, so the fixed size has to hold all rows. Three rows and one
    // separator give a height of 5 + 5 + 78 = 88; a column of 90 under a title of 120 gives a
    // width of 160.
    list->setFixedSize(std::max(w, titleWidth) + 40, 5 + 5 * separators + rowHeight * others);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    popUp->AddWidget(list);
    popUp->RebuildLayout();
}

void MonitorComboBox::PlacePopUp()
{
    const QPoint p = mapToGlobal(QPoint(0, 0));
    const int pw = popUp->width();
    const int ph = popUp->height();
    const int centredLeft = static_cast<int>(p.x() + width() * 0.5 - pw * 0.5);
    QPoint pos = popUp->pos();
    // 0 opens above, 1 below, 2 to the left and 3 to the right; another value leaves the pop-up
    // where it is. Above and below are centred: a box at x 500, 100 wide, puts a pop-up of 160 at
    // 470.
    switch (popUpDirection) {
    case 0: pos = QPoint(centredLeft, p.y() - ph - 10); break;
    case 1: pos = QPoint(centredLeft, p.y() + height() + 4); break;
    case 2: pos = QPoint(p.x() - pw, p.y()); break;
    case 3: pos = QPoint(p.x() + width() + 4, p.y()); break;
    default: break;
    }

    // Kept 4 pixels inside the main window's right edge.
    if (QMainWindow* window = UiGlobals::FindMainWindow()) {
        // Right edges are inclusive, hence the ones. With the window's edge at 1919 the limit is
        // 1915, so a pop-up 160 wide at 1800 moves to 1756.
        const int limit = window->geometry().right() - 4;
        if (pos.x() + pw - 1 > limit)
            pos.setX(limit - pw + 1);
    }
    popUp->move(pos);
}

void MonitorComboBox::OnItemSelected(QListWidgetItem*)
{
    // The clicked row is the list's current one (separators never become it).
    const int row = list->currentRow();
    // A row marked keepCurrent acts as a command: the list's selection returns to the old row, yet
    // the signal carries the clicked one. With row 1 current, a click on such a row 4 emits 4 and
    // the box still shows row 1.
    if (row >= 0 && row < Count() && items.at(row)->data(keepCurrentRole).toBool())
        list->setCurrentRow(currentRow);
    else
        currentRow = row;
    // Hidden before the signal, so handlers run with the pop-up already closed.
    popUp->hide();
    emit CurrentRowChanged(row);
    update();
}

QSize MonitorComboBox::sizeHint() const
{
    const int h = height();
    if (!textVisible)
        return QSize(h, h);
    // Measured over all rows, so the hint does not change with the selection. A height of 24 and a
    // widest text of 60 give 24 + 4 + 60 + 4 = 92.
    int widest = 0;
    const QFontMetrics metrics = fontMetrics();
    for (const QListWidgetItem* item : std::as_const(items))
        widest = std::max(widest, metrics.horizontalAdvance(item->text()));
    return QSize(h + textGap + widest + textGap, h);
}

void MonitorComboBox::paintEvent(QPaintEvent*)
{
    // With no valid row nothing is painted, not even an image given to SetIcon.
    if (currentRow < 0 || currentRow >= Count())
        return;
    QPainter painter(this);
    const int h = height();
    // A 4-pixel margin on each side leaves 16 by 16 at the height of 24, the icon size used in the
    // list.
    const QRect square(4, 4, h - 8, h - 8);
    const QListWidgetItem* item = items.at(currentRow);

    if (icon.isNull()) {
        // With activeWhenNotFirst set, rows after the first use their icon's Disabled pixmap, so
        // that mode here marks a choice other than the first, not a disabled box.
        const QIcon::Mode mode = activeWhenNotFirst && currentRow > 0 ? QIcon::Disabled : QIcon::Normal;
        item->icon().paint(&painter, square, Qt::AlignLeft | Qt::AlignVCenter, mode);
    } else {
        const QIcon& shown = tintRow >= 0 && tintRow != currentRow ? tintedIcon : icon;
        shown.paint(&painter, square, Qt::AlignCenter, QIcon::Normal);
    }

    const QString text = item->text();
    if (textVisible && !text.isEmpty())
        painter.drawText(QRect(QPoint(h + textGap, 0), QPoint(width() - 1, h - 1)), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
}
