/*
 * Builds the overlay editor's controls and moves values between three places: the overlay file,
 * the shared record UiGlobals::customOverlayComposition and the widgets. Loading runs from the
 * list's current row to the file, the record and then the controls; an edit runs the other way,
 * from the controls to the record, the file and the CustomOverlayChanged signal. The two meet
 * because a load ends by setting off the edit path once. Filling the controls would set off that
 * path too early, so the filling flag holds it back until they all agree with the record.
 */
#include "ui/viewer/EditCustomOverlayDialog.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/OverlayFile.h"

#include <QCheckBox>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString menuIconPath = QStringLiteral(":/icons/settings.png");

// The box has no parent here; adding it to a layout that is installed on a widget gives it one.
QSpinBox* CreateSpinBox(int minimum, int maximum, const QString& suffix, int value)
{
    auto* box = new QSpinBox();
    box->setAlignment(Qt::AlignRight);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The range has to come before the value. A new QSpinBox accepts 0 to 99, so setting 100 first
    // would leave it at 99.
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

FlatButton* CreateSwatch()
{
    FlatButton* button = FlatButton::Create(QImage(), QSize(50, 20), 3, QString());
    button->SetColors(Qt::white, QColor());
    return button;
}

// The item data, not the row, is what the record stores: Solid is row 0 but data 1. StoreControls
// reads the data and FillControls searches for it, so rows can be reordered as long as the numbers
// stay.
QComboBox* CreateStyleBox()
{
    auto* box = new QComboBox();
    box->addItem(QStringLiteral("Solid"), 1);
    box->addItem(QStringLiteral("Dash"), 2);
    return box;
}

// A parameter cell: 10 pixels, the widgets, a stretch.
QHBoxLayout* ParameterCell(std::initializer_list<QWidget*> widgets)
{
    auto* cell = new QHBoxLayout();
    cell->addSpacing(10);
    for (QWidget* widget : widgets)
        cell->addWidget(widget);
    // The stretch takes up the spare width of the cell, which keeps the widgets together at its
    // left.
    cell->addStretch();
    return cell;
}

} // namespace

// The order matters: layouts and connections use the widgets, and the reset comes before the list
// so that controls have defaults even when no overlay can be loaded. Loading the list may already
// emit CustomOverlayChanged, before a caller has had a chance to connect to the new dialog.
EditCustomOverlayDialog::EditCustomOverlayDialog(QWidget* parent)
    : QDialog(parent)
{
    CreateWidgets();
    CreateLayout();
    CreateConnections();
    ResetControls();
    LoadOverlayList();
}

void EditCustomOverlayDialog::CreateWidgets()
{
    compositionGroup = new QGroupBox(QStringLiteral("Composition"));
    for (ElementControls& row : elements) {
        row.enabled = new QCheckBox();
        row.color = CreateSwatch();
        row.opacity = CreateSpinBox(1, 100, QStringLiteral("%"), 100);
        row.style = CreateStyleBox();
    }
    // Index 6 is the grid inside dynamic symmetry, which starts half transparent. ResetControls
    // sets the same 50 again, so a new default has to be changed in both places.
    elements[6].opacity->setValue(50);
    actionSpinBox = CreateSpinBox(1, 100, QStringLiteral("%"), 90);
    titleSpinBox = CreateSpinBox(1, 100, QStringLiteral("%"), 80);
    sizeSpinBox = CreateSpinBox(1, 10, QString(), 1);
    rowsSpinBox = CreateSpinBox(2, 10, QString(), 3);
    rowsSpinBox->setFixedWidth(30);
    columnsSpinBox = CreateSpinBox(2, 10, QString(), 3);
    columnsSpinBox->setFixedWidth(30);

    imageGroup = new QGroupBox(QStringLiteral("Image"));
    imagePathEdit = new QLineEdit();
    browseButton = new QPushButton(QStringLiteral("..."));
    browseButton->setFixedSize(48, 22);
    browseButton->setFocusPolicy(Qt::NoFocus);
    imageTopSpinBox = CreateSpinBox(0, 4096, QStringLiteral(" px"), 0);
    imageTopSpinBox->setFixedWidth(50);
    imageLeftSpinBox = CreateSpinBox(0, 4096, QStringLiteral(" px"), 0);
    imageOpacitySpinBox = CreateSpinBox(1, 100, QStringLiteral("%"), 100);

    overlayComboBox = new QComboBox();
    overlayComboBox->setObjectName(QStringLiteral("overlayComboBox"));
    overlayComboBox->setMinimumWidth(160);
    menuButton = new QPushButton();
    menuButton->setObjectName(QStringLiteral("overlayMenuButton"));
    menuButton->setIcon(QIcon(QPixmap::fromImage(IconImage(menuIconPath))));
    menuButton->setFixedWidth(24);
    menuButton->setFocusPolicy(Qt::NoFocus);

    // Names for finding the controls (tests, style sheets).
    for (size_t i = 0; i < elements.size(); ++i) {
        // Row i of the elements array and entry i of OverlayElements() describe the same element.
        // FillControls and StoreControls rely on that pairing too, so the two must keep the same
        // order.
        const QString p = QString::fromLatin1(OverlayElements()[i].prefix);
        elements[i].enabled->setObjectName(p + QStringLiteral("_enabled"));
        elements[i].color->setObjectName(p + QStringLiteral("_color"));
        elements[i].opacity->setObjectName(p + QStringLiteral("_opacity"));
        elements[i].style->setObjectName(p + QStringLiteral("_style"));
    }
    actionSpinBox->setObjectName(QStringLiteral("sa_action"));
    titleSpinBox->setObjectName(QStringLiteral("sa_title"));
    sizeSpinBox->setObjectName(QStringLiteral("ct_size"));
    rowsSpinBox->setObjectName(QStringLiteral("gd_rows"));
    columnsSpinBox->setObjectName(QStringLiteral("gd_columns"));
    imagePathEdit->setObjectName(QStringLiteral("image_path"));
    imageTopSpinBox->setObjectName(QStringLiteral("image_top"));
    imageLeftSpinBox->setObjectName(QStringLiteral("image_left"));
    imageOpacitySpinBox->setObjectName(QStringLiteral("image_opacity"));
}

// The composition grid has a header in row 0 and element i in row i + 1. Columns 0 to 4 hold the
// check box, name, colour, opacity and style; column 5 holds the extra parameters of the elements
// that have some.
void EditCustomOverlayDialog::CreateLayout()
{
    compositionLayout = new QGridLayout(compositionGroup);
    const char* const headers[] = {"Color", "Opacity", "Style"};
    for (int i = 0; i < 3; ++i)
        compositionLayout->addWidget(new QLabel(QString::fromLatin1(headers[i])), 0, 2 + i, Qt::AlignCenter);
    // Six names for seven elements: the last one, the dynamic symmetry grid, gets no row of its
    // own and is placed in column 5 further down. The names must follow the order of the elements
    // array.
    const char* const names[] = {"Border", "Safe Area", "Center", "Grid", "Phi Grid", "Dynamic Symmetry"};
    for (int i = 0; i < 6; ++i) {
        const int row = i + 1;
        compositionLayout->addWidget(elements[i].enabled, row, 0);
        compositionLayout->addWidget(new QLabel(QString::fromLatin1(names[i])), row, 1);
        compositionLayout->addWidget(elements[i].color, row, 2);
        compositionLayout->addWidget(elements[i].opacity, row, 3);
        compositionLayout->addWidget(elements[i].style, row, 4);
    }
    // The row numbers follow from the element index plus one: safe area is index 1, so its action
    // and title boxes go in row 2, the centre size in row 3 and the grid size in row 4.
    compositionLayout->addLayout(
        ParameterCell({new QLabel(QStringLiteral("Action:")), actionSpinBox, new QLabel(QStringLiteral("Title:")),
                       titleSpinBox}),
        2, 5);
    compositionLayout->addLayout(ParameterCell({new QLabel(QStringLiteral("Size:")), sizeSpinBox}), 3, 5);
    compositionLayout->addLayout(ParameterCell({new QLabel(QStringLiteral("Grid Size:")), rowsSpinBox,
                                                new QLabel(QStringLiteral("x")), columnsSpinBox}),
                                 4, 5);
    // The seventh element sits beside its parent, dynamic symmetry, which is index 5 and therefore
    // row 6.
    const ElementControls& grid = elements[6];
    compositionLayout->addLayout(
        ParameterCell({new QLabel(QStringLiteral("Grid:")), grid.enabled, grid.color, grid.opacity, grid.style}), 6,
        5);
    compositionLayout->setColumnStretch(5, 1);
    compositionLayout->setColumnMinimumWidth(0, 20);
    compositionLayout->setColumnMinimumWidth(3, 60);

    auto* imageLayout = new QVBoxLayout(imageGroup);
    auto* pathRow = new QHBoxLayout();
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->setSpacing(4);
    pathRow->addWidget(imagePathEdit);
    pathRow->addWidget(browseButton);
    auto* offsetRow = new QHBoxLayout();
    offsetRow->setContentsMargins(0, 0, 0, 0);
    offsetRow->addWidget(new QLabel(QStringLiteral("Top:")));
    offsetRow->addWidget(imageTopSpinBox);
    offsetRow->addSpacing(4);
    offsetRow->addWidget(new QLabel(QStringLiteral("Left:")));
    offsetRow->addWidget(imageLeftSpinBox);
    offsetRow->addSpacing(4);
    offsetRow->addWidget(new QLabel(QStringLiteral("Opacity:")));
    offsetRow->addWidget(imageOpacitySpinBox);
    offsetRow->addStretch();
    imageLayout->addLayout(pathRow);
    imageLayout->addLayout(offsetRow);

    auto* overlayRow = new QHBoxLayout();
    overlayRow->setContentsMargins(0, 0, 0, 0);
    overlayRow->setSpacing(2);
    overlayRow->addStretch();
    overlayRow->addWidget(new QLabel(QStringLiteral("Overlay:")));
    overlayRow->addSpacing(2);
    overlayRow->addWidget(overlayComboBox);
    overlayRow->addWidget(menuButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(overlayRow);
    layout->addWidget(compositionGroup);
    layout->addWidget(imageGroup);
    layout->addSpacing(10);
    layout->addStretch();
    // The dialog keeps to the size its contents ask for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setWindowTitle(QStringLiteral("Custom Overlay Editor"));
    // Lets a click on an empty part of the dialog take the focus. A field being edited then loses
    // it and emits editingFinished, which is what commits the opacity boxes and the image path.
    setFocusPolicy(Qt::StrongFocus);
}

void EditCustomOverlayDialog::CreateConnections()
{
    // One slot serves nearly every control, because it stores all of them each time instead of
    // working out which one changed.
    const auto update = &EditCustomOverlayDialog::UpdateCustomOverlay;
    for (const ElementControls& row : elements) {
        connect(row.enabled, &QCheckBox::toggled, this, update);
        connect(row.color, &FlatButton::clicked, this, &EditCustomOverlayDialog::ShowColorSelectDialog);
        // editingFinished comes on Enter or loss of focus, so a half-typed opacity is not written.
        // It is also not emitted by setValue.
        connect(row.opacity, &QSpinBox::editingFinished, this, update);
        connect(row.style, &QComboBox::currentIndexChanged, this, update);
    }
    // valueChanged also fires when code calls setValue, so ResetControls and FillControls must set
    // the filling flag around their calls.
    for (QSpinBox* box : {actionSpinBox, titleSpinBox, sizeSpinBox, rowsSpinBox, columnsSpinBox})
        connect(box, &QSpinBox::valueChanged, this, update);
    connect(imagePathEdit, &QLineEdit::editingFinished, this, update);
    connect(browseButton, &QPushButton::clicked, this, &EditCustomOverlayDialog::SelectImage);
    // These follow the typing: entering 120 passes through 1, 12 and 120, and each step stores the
    // controls, writes the file and announces the change.
    connect(imageTopSpinBox, &QSpinBox::valueChanged, this, update);
    connect(imageLeftSpinBox, &QSpinBox::valueChanged, this, update);
    connect(imageOpacitySpinBox, &QSpinBox::editingFinished, this, update);
    // Fires for changes made by code as well as by the user. LoadOverlayList blocks it while it
    // rebuilds the list.
    connect(overlayComboBox, &QComboBox::currentIndexChanged, this, &EditCustomOverlayDialog::LoadSelectedOverlay);
    connect(menuButton, &QPushButton::clicked, this, &EditCustomOverlayDialog::ShowOverlayMenu);
}

// ---- controls and record --------------------------------------------------

void EditCustomOverlayDialog::ResetControls()
{
    // The signals are already connected when the constructor calls this. Without the flag, the
    // first changed control would store a half-reset set of values in the record.
    filling = true;
    for (size_t i = 0; i < elements.size(); ++i) {
        elements[i].color->SetColors(Qt::white, QColor());
        elements[i].opacity->setValue(100);
        elements[i].style->setCurrentIndex(0);
        elements[i].enabled->setChecked(i == 0 || i == 6); // border and dynamic symmetry grid
    }
    actionSpinBox->setValue(90);
    titleSpinBox->setValue(80);
    sizeSpinBox->setValue(1);
    rowsSpinBox->setValue(3);
    columnsSpinBox->setValue(3);
    // Must follow the loop, which has just set all seven opacities to 100.
    elements[6].opacity->setValue(50);
    imagePathEdit->clear();
    imageTopSpinBox->setValue(0);
    imageLeftSpinBox->setValue(0);
    imageOpacitySpinBox->setValue(100);
    filling = false;
}

// Copies the shared record into the controls. Without the filling flag, the first control to
// change would run StoreControls and overwrite the rest of the record with old control values
// before they had been read. Spin boxes clamp what they are given, so a gd_rows of 20 shows as 10.
void EditCustomOverlayDialog::FillControls()
{
    filling = true;
    const OverlayComposition& record = UiGlobals::customOverlayComposition;
    for (size_t i = 0; i < elements.size(); ++i) {
        // The table entry holds pointers to members of the record, so one loop can serve all seven
        // elements.
        const OverlayElement& e = OverlayElements()[i];
        QColor color = record.*e.color;
        // The record's colour carries the opacity as its alpha. The swatch shows the plain colour,
        // and StoreControls puts the alpha back from the opacity box.
        color.setAlpha(255);
        elements[i].enabled->setChecked(record.*e.enabled);
        elements[i].color->SetColors(color, QColor());
        elements[i].opacity->setValue(record.*e.opacity);
        // findData gives -1 for a style that is not in the box; the maximum turns that into row 0,
        // Solid.
        elements[i].style->setCurrentIndex(std::max(0, elements[i].style->findData(record.*e.style)));
    }
    actionSpinBox->setValue(record.sa_action);
    titleSpinBox->setValue(record.sa_title);
    sizeSpinBox->setValue(record.ct_size);
    rowsSpinBox->setValue(record.gd_rows);
    columnsSpinBox->setValue(record.gd_columns);
    imagePathEdit->setText(record.image_path);
    imageTopSpinBox->setValue(record.image_top);
    imageLeftSpinBox->setValue(record.image_left);
    imageOpacitySpinBox->setValue(record.image_opacity);
    filling = false;
}

// Copies the controls into the shared record, the reverse of FillControls. The record's name has
// no control and is left alone, so the overlay keeps its display name when the file is written.
void EditCustomOverlayDialog::StoreControls()
{
    OverlayComposition& record = UiGlobals::customOverlayComposition;
    for (size_t i = 0; i < elements.size(); ++i) {
        const OverlayElement& e = OverlayElements()[i];
        const int opacity = elements[i].opacity->value();
        QColor color = elements[i].color->GetColor();
        // The percentage becomes the alpha, so 50 gives 0.5. Opacity is thus held twice in the
        // record, as a number and in the colour, and both must be set together.
        color.setAlphaF(opacity * 0.01f);
        record.*e.enabled = elements[i].enabled->isChecked();
        record.*e.opacity = opacity;
        record.*e.color = color;
        record.*e.style = elements[i].style->currentData().toInt();
    }
    record.sa_action = actionSpinBox->value();
    record.sa_title = titleSpinBox->value();
    record.ct_size = sizeSpinBox->value();
    record.gd_rows = rowsSpinBox->value();
    record.gd_columns = columnsSpinBox->value();
    record.image_path = imagePathEdit->text();
    record.image_top = imageTopSpinBox->value();
    record.image_left = imageLeftSpinBox->value();
    record.image_opacity = imageOpacitySpinBox->value();
}

QString EditCustomOverlayDialog::CurrentOverlayPath() const
{
    // With no current row the data is an invalid QVariant, which converts to an empty string.
    // UpdateCustomOverlay takes that as having no file.
    return overlayComboBox->currentData(Qt::UserRole).toString();
}

void EditCustomOverlayDialog::UpdateCustomOverlay()
{
    if (filling)
        return;
    StoreControls();
    // Without a current overlay there is no file to write; the viewer still
    // follows the record.
    const QString path = CurrentOverlayPath();
    if (!path.isEmpty())
        UiGlobals::WriteCustomOverlayFile(path);
    // The argument is true only when the signal being handled came from the image path field.
    // LoadSelectedOverlay makes use of this by emitting that field's signal itself.
    emit CustomOverlayChanged(sender() == imagePathEdit);
}

// ---- the overlay list -----------------------------------------------------

void EditCustomOverlayDialog::LoadOverlayList()
{
    {
        // An empty combo box makes the first item inserted current, which would otherwise load
        // that overlay in the middle of the scan.
        const QSignalBlocker blocker(overlayComboBox);
        overlayComboBox->clear();
        // Reading each file fills the shared record; it is put back after, so
        // only the overlay selected below is loaded into it.
        const OverlayComposition record = UiGlobals::customOverlayComposition;
        const QString dirPath = GetOverlayDirPath();
        if (!dirPath.isEmpty()) {
            const QFileInfoList files =
                QDir(dirPath).entryInfoList({QStringLiteral("%1.overlay").arg(QStringLiteral("*"))}, QDir::Files);
            for (const QFileInfo& file : files) {
                const QString path = file.absoluteFilePath();
                // A file that cannot be read gets no row. The row's text is the name stored in the
                // file, not the file name.
                if (UiGlobals::ReadCustomOverlayFile(path))
                    InsertOverlayItem(UiGlobals::customOverlayComposition.name, path);
            }
        }
        UiGlobals::customOverlayComposition = record;

        // The last used overlay is tried first, then the default one. Both are compared as exact
        // strings with the absolute paths in the list, so a differently spelled path to the same
        // file does not match.
        int row = -1;
        const QString& selected = settings::viewerOverlayCustomPath;
        if (!selected.isEmpty() && QFileInfo::exists(selected))
            row = overlayComboBox->findData(selected, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row < 0 && !UiGlobals::defaultOverlayFilePath.isEmpty())
            row = overlayComboBox->findData(UiGlobals::defaultOverlayFilePath, Qt::UserRole,
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
        // If neither was found, the combo box keeps the row it made current itself on the first
        // insertion; only an empty list has none.
        if (row >= 0)
            overlayComboBox->setCurrentIndex(row);
    }
    // The blocked signals announced no row change, so the load has to be called directly.
    LoadSelectedOverlay();
}

// Finds the place by binary search, which needs the existing rows to be in this same order; adding
// rows any other way would break it. Returns the new row.
int EditCustomOverlayDialog::InsertOverlayItem(const QString& name, const QString& path)
{
    // Qt compares by code point in the C locale (LANG=C, LANG unset), which
    // would put "a10" before "a9": use a real language's rules there.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers. Inserting "a9" into "a1", "a10": row 1 is not less, so high
    // becomes 1; row 0 is less, so low becomes 1, and "a9" lands between them.
    collator.setNumericMode(true);
    // The first row whose text is not less than the name.
    int low = 0;
    int high = overlayComboBox->count();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (collator.compare(overlayComboBox->itemText(middle), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // A name equal to an existing one, ignoring case, goes in front of it; duplicates are kept
    // apart by their paths.
    overlayComboBox->insertItem(low, name, path);
    return low;
}

void EditCustomOverlayDialog::LoadSelectedOverlay()
{
    if (overlayComboBox->currentIndex() < 0)
        return;
    const QString path = CurrentOverlayPath();
    // On failure the controls and the remembered path stay as they were, and nothing is announced.
    if (!UiGlobals::ReadCustomOverlayFile(path))
        return;
    settings::viewerOverlayCustomPath = path;
    FillControls();
    // Runs UpdateCustomOverlay with the path field as sender, so the change is announced with
    // resetImage true. It must come after FillControls, which clears the filling flag and gives
    // the controls the new values; these are stored and written back to the file just read.
    emit imagePathEdit->editingFinished();
}
