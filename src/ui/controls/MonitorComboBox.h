#pragma once

#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

class PopUpWidget;
class QLabel;
class QListWidget;
class QListWidgetItem;

// The compact drop-down of the control strips: a 100 × 24 button painting
// the current row's icon (and text), and on a left press a pop-up list with
// a title, icon rows, separator rows and command rows.
//
// Each row carries its user data (Qt::UserRole), a keep-current flag
// (UserRole + 1: choosing it leaves the current row, for command rows such as
// "Options..."; owners give such rows negative data) and a separator flag
// (UserRole + 2). Rows stay with the box until the pop-up is first opened;
// they move into its list then, and rows added later never reach it. There is
// no getter of the current row: owners follow CurrentRowChanged and call
// SetCurrentRow themselves.
//
// GUI thread only.
class MonitorComboBox : public QWidget
{
    Q_OBJECT

public:
    static constexpr int keepCurrentRole = Qt::UserRole + 1;
    static constexpr int separatorRole = Qt::UserRole + 2;

    // Paints the pop-up rows; a row under the pointer shows its icon's Active
    // pixmap.
    class MonitorComboBoxItemDelegate : public QStyledItemDelegate
    {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    };

    explicit MonitorComboBox(const QString& toolTip, QWidget* parent = nullptr);
    ~MonitorComboBox() override;

    QListWidgetItem* AddItem(const QString& text, const QVariant& data = {}, bool keepCurrent = false);
    QListWidgetItem* AddIconItem(const QIcon& icon, const QString& text, const QVariant& data = {},
                                 bool keepCurrent = false);
    void AddSeparator();
    void SetCurrentRow(int row);
    int Count() const { return static_cast<int>(items.size()); }
    // Empty for an index outside the rows.
    QString ItemText(int index) const;
    QVariant ItemData(int index) const;
    // Ignores an index outside the rows.
    void SetItemIcon(int index, const QIcon& icon);
    // 0 above, 1 below, 2 left, 3 right of the box.
    void SetPopUpDirection(int direction);
    // The button's own icon, shown in its own colours while tintRow is the
    // current row and light for any other row (a tint row of -1: always own).
    // A null image goes back to the row icons.
    void SetIcon(const QImage& image, int tintRow);
    void SetTextVisible(bool visible);
    // With the text shown: the width that holds the icon square and the
    // widest row text in the box's font; else the square alone.
    QSize sizeHint() const override;
    // Paints the row icon in its Disabled (light) mode while a row above 0 is
    // current.
    void SetActiveWhenNotFirst(bool enabled) { activeWhenNotFirst = enabled; }
    // Selected pop-up row: dark "black" on "rgb(140, 140, 140)", otherwise
    // "white" on "transparent". Read when the pop-up is first built.
    void SetSelectionStyle(bool dark);

    // Null until the first opening.
    PopUpWidget* PopUp() const { return popUp; }
    QListWidget* List() const { return list; }

signals:
    // A pop-up row was clicked (also a keep-current row).
    void CurrentRowChanged(int row);

public slots:
    void OnItemSelected(QListWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPopUp();
    void BuildPopUp();
    void PlacePopUp();

    PopUpWidget* popUp = nullptr;
    QLabel* titleLabel = nullptr;
    QListWidget* list = nullptr;
    QString title;
    int currentRow = 0;
    int popUpDirection = 0;
    QIcon icon;
    QIcon tintedIcon;
    int tintRow = -1;
    bool textVisible = true;
    QString selectedTextColor;
    QString selectedBackground;
    bool activeWhenNotFirst = false;
    QList<QListWidgetItem*> items; // owned by the box until the list takes them
};
