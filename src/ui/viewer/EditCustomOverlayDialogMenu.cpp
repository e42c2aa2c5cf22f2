// The editor's overlay menu (new, duplicate, rename, delete), its colour and
// image choosers and its window events.
#include "ui/viewer/EditCustomOverlayDialog.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Logger.h"
#include "app/Settings.h"
#include "platform/Platform.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/UiGlobals.h"
#include "ui/viewer/OverlayFile.h"
#include "ui/controls/UiDialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Used both as the window title and as the name filled in for a new overlay; a duplicate starts
// from the current overlay's name instead.
const QString newOverlayTitle = QStringLiteral("New Overlay");
const QString duplicateOverlayTitle = QStringLiteral("Duplicate Overlay");
const QString defaultOverlayFileName = QStringLiteral("default.overlay");

// The folder of the last image chosen in the editor.
QString lastImageDirPath;

// Compares the file name alone, whatever the folder. Lowercasing is needed because
// SaveCurrentOverlay writes "Default.overlay" with a capital D, which has to match
// "default.overlay" here.
bool IsDefaultOverlayFile(const QString& path)
{
    return QFileInfo(path).fileName().toLower() == defaultOverlayFileName;
}

} // namespace

// ---- colours and image ----------------------------------------------------

void EditCustomOverlayDialog::ShowColorSelectDialog()
{
    if (filling)
        return;
    // One slot serves several colour buttons, so sender() tells which one was clicked. A direct
    // call has no sender and leaves no button pending.
    auto* button = qobject_cast<FlatButton*>(sender());
    if (!button) {
        pendingColorButton = nullptr;
        return;
    }
    // The button and its colour are kept for as long as the chooser is open: the change slots
    // recolour this button, and a cancel puts rememberedColor back.
    pendingColorButton = button;
    rememberedColor = button->GetColor();

    // The chooser is shown without blocking and deletes itself on close, so its result arrives
    // later through the three slots connected below.
    auto* dialog = new QColorDialog(this);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only red, green and blue are passed, so a translucent colour opens as an opaque one. Setting
    // it before the connections keeps this first change from reaching the live preview slot.
    dialog->setCurrentColor(QColor(rememberedColor.red(), rememberedColor.green(), rememberedColor.blue()));
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QColorDialog::currentColorChanged, this, &EditCustomOverlayDialog::OnColorDialogColorChanged);
    connect(dialog, &QColorDialog::colorSelected, this, &EditCustomOverlayDialog::OnColorDialogColorSelected);
    connect(dialog, &QColorDialog::rejected, this, &EditCustomOverlayDialog::OnColorDialogRejected);
    dialog->show();
}

// Live preview: each colour tried in the chooser goes to the pending button and the overlay at
// once, before the user confirms.
void EditCustomOverlayDialog::OnColorDialogColorChanged(const QColor& color)
{
    if (!pendingColorButton)
        return;
    QColor opaque = color;
    opaque.setAlpha(255);
    pendingColorButton->SetColors(opaque, QColor());
    UpdateCustomOverlay();
}

// Applies the final colour like a preview step, then forgets the button, so the chosen colour
// stands and a later signal changes nothing.
void EditCustomOverlayDialog::OnColorDialogColorSelected(const QColor& color)
{
    OnColorDialogColorChanged(color);
    pendingColorButton = nullptr;
}

// Undoes the preview by restoring the colour, alpha included, that the button had when the chooser
// opened, then refreshes the overlay with it.
void EditCustomOverlayDialog::OnColorDialogRejected()
{
    if (!pendingColorButton)
        return;
    pendingColorButton->SetColors(rememberedColor, QColor());
    pendingColorButton = nullptr;
    UpdateCustomOverlay();
}

void EditCustomOverlayDialog::SelectImage()
{
    // Runs until a folder is known. The first time, the path of the current image file itself is
    // the start location, or the documents folder if that file is gone; after a choice it is the
    // folder of the chosen file.
    if (lastImageDirPath.isEmpty()) {
        const QFileInfo current(settings::viewerOverlayImagePath);
        lastImageDirPath = !settings::viewerOverlayImagePath.isEmpty() && current.isFile()
                               ? settings::viewerOverlayImagePath
                               : GetDocumentsDirPath();
    }
    const QString file = UiDialogs::GetOpenFileName(UiGlobals::FindMainWindow(), QStringLiteral("Select Image"),
                                                      lastImageDirPath, FileHelpers::GetImageFileFilter());
    if (file.isEmpty())
        return;
    lastImageDirPath = QFileInfo(file).absolutePath();
    imagePathEdit->setText(file);
    // QLineEdit::setText does not emit editingFinished, so it is emitted by hand to let a chosen
    // path take the same route as a typed one.
    emit imagePathEdit->editingFinished();
}

// ---- the overlay menu -----------------------------------------------------

void EditCustomOverlayDialog::ShowOverlayMenu()
{
    QMenu menu;
    menu.addAction(QStringLiteral("New..."), this, &EditCustomOverlayDialog::NewOverlay);
    menu.addAction(QStringLiteral("Duplicate..."), this, &EditCustomOverlayDialog::DuplicateOverlay);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Rename..."), this, &EditCustomOverlayDialog::RenameOverlay);
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Delete"), this, &EditCustomOverlayDialog::DeleteOverlay);
    remove->setEnabled(!IsDefaultOverlayFile(CurrentOverlayPath()));
    // The menu has not been shown yet, so it must be sized here for width() to be usable in the
    // placement below.
    menu.adjustSize();
    const QPoint button = menuButton->mapTo(this, QPoint(0, 0));
    // Aligns the menu's right edge 4 pixels past the button's and puts it 2 pixels below. With a
    // button at x 200, 24 wide, and a menu 120 wide, x is 200 + 24 - 120 + 4 = 108, so the menu
    // ends at 228 and the button at 224.
    const QPoint at(button.x() + menuButton->width() - menu.width() + 4, button.y() + menuButton->height() + 2);
    menu.exec(mapToGlobal(at));
}

void EditCustomOverlayDialog::NewOverlay()
{
    CreateOverlay(true);
}

void EditCustomOverlayDialog::DuplicateOverlay()
{
    CreateOverlay(false);
}

// Runs a modal prompt and returns the text. A cancel and an emptied field both give an empty
// string, which the callers treat as "do nothing".
QString EditCustomOverlayDialog::AskOverlayName(const QString& title, const QString& text)
{
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(text);
    // The limit also cuts the text filled in: a longer current name is offered with its first 20
    // characters.
    field->setMaxLength(20);
    field->setMinimumWidth(300);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(new QLabel(QStringLiteral("Enter the overlay name:")));
    layout->addWidget(field);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    field->setFocus();
    field->selectAll();
    if (UiDialogs::ExecDialog(dialog) != QDialog::Accepted)
        return QString();
    return field->text();
}

void EditCustomOverlayDialog::CreateOverlay(bool isNew)
{
    // The name is asked for before anything changes, so a cancel leaves the controls and the
    // selected overlay as they were.
    const QString name = AskOverlayName(isNew ? newOverlayTitle : duplicateOverlayTitle,
                                        isNew ? newOverlayTitle : UiGlobals::customOverlayComposition.name);
    if (name.isEmpty())
        return;
    // A duplicate keeps the controls, so the new file copies the current values.
    if (isNew)
        ResetControls();
    CreateOverlayFile(name);
}

// Writes the current control values to a new file and selects it. The path setting and the record
// are switched first, because SaveCurrentOverlay takes its target from the setting, and both are
// put back if the save fails.
void EditCustomOverlayDialog::CreateOverlayFile(const QString& name)
{
    const QString dirPath = GetOverlayDirPath();
    if (dirPath.isEmpty()) {
        Logger::Error(QStringLiteral("Failed to create the overlay %1: there is no overlay folder").arg(name));
        FillControls();
        return;
    }
    // Only the file name is sanitized; the record and the combo box keep the name as typed. The
    // unique path below lets two overlays share a name without sharing a file.
    const QString fileName =
        QStringLiteral("%1.overlay").arg(FileHelpers::SanitizeFileName(name, QStringLiteral("Custom"), 100));
    const QString path = FileHelpers::MakeUniqueFilePath(QStringLiteral("%1/%2").arg(dirPath, fileName));

    // Copies taken before the switch; the failure branch depends on them.
    const QString previousPath = settings::viewerOverlayCustomPath;
    const OverlayComposition previous = UiGlobals::customOverlayComposition;
    settings::viewerOverlayCustomPath = path;
    UiGlobals::customOverlayComposition.name = name;
    if (!SaveCurrentOverlay()) {
        // Nothing new: the selected overlay stays, with its values back in
        // the record and the controls (a reset for "New..." must not reach
        // the selected overlay's file at the next edit).
        settings::viewerOverlayCustomPath = previousPath;
        UiGlobals::customOverlayComposition = previous;
        FillControls();
        return;
    }
    // The row is added only after the file has been written, so a failed save leaves no entry
    // behind.
    overlayComboBox->setCurrentIndex(InsertOverlayItem(name, path));
}

bool EditCustomOverlayDialog::SaveCurrentOverlay()
{
    // With no overlay selected, the values go to Default.overlay in the overlay folder, and the
    // setting keeps that path from then on. Without a folder it returns false before the controls
    // are stored.
    if (settings::viewerOverlayCustomPath.isEmpty()) {
        const QString dirPath = GetOverlayDirPath();
        if (dirPath.isEmpty())
            return false;
        settings::viewerOverlayCustomPath = QStringLiteral("%1/Default.overlay").arg(dirPath);
    }
    // Must come before the write, so that the file gets what the controls show now.
    StoreControls();
    return UiGlobals::WriteCustomOverlayFile(settings::viewerOverlayCustomPath);
}

void EditCustomOverlayDialog::RenameOverlay()
{
    const int row = overlayComboBox->currentIndex();
    if (row < 0)
        return;
    const QString name = AskOverlayName(QStringLiteral("Rename Overlay"), overlayComboBox->itemText(row));
    if (name.isEmpty())
        return;
    // Only the shown name and the name in the record change here; the overlay's path, and so its
    // file name, is not touched.
    overlayComboBox->setItemText(row, name);
    UiGlobals::customOverlayComposition.name = name;
    UpdateCustomOverlay();
}

void EditCustomOverlayDialog::DeleteOverlay()
{
    const int row = overlayComboBox->currentIndex();
    const QString path = CurrentOverlayPath();
    // The menu already disables Delete for the default overlay; the test is repeated here so that
    // the slot holds the rule however it is called.
    if (row < 0 || path.isEmpty() || IsDefaultOverlayFile(path))
        return;
    const QString name = overlayComboBox->itemText(row);

    // The text is rich text because of the bold tag, so the name is escaped; otherwise a name with
    // "<" in it would be read as markup.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Delete Confirmation"),
                    QStringLiteral("Delete <b>%1</b> overlay?").arg(name.toHtmlEscaped()),
                    QMessageBox::Yes | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Delete"));
    if (UiDialogs::ExecMessageBox(box) != QMessageBox::Yes)
        return;

    // Passing both values to one arg() call fills them in a single pass, so a name that contains
    // "%2" is not replaced by the path.
    const QString failure = QStringLiteral("Failed to delete %1 overlay: %2").arg(name, path);
    if (!QFileInfo::exists(path)) {
        Logger::Error(failure);
        Logger::Error(QStringLiteral("File does not exist"));
        return;
    }
    QFile file(path);
    // The file goes first and the row after it: when removal fails, the overlay stays in the list.
    if (!file.remove()) {
        Logger::Error(failure);
        Logger::Error(QStringLiteral("%1").arg(file.errorString()));
        return;
    }
    // The combo box's new current row is loaded through its change signal.
    overlayComboBox->removeItem(row);
}

// ---- window events --------------------------------------------------------

void EditCustomOverlayDialog::ShowAtSavedPosition()
{
    // (-1, -1) stands for no saved position. A position that lies on no current screen, such as
    // one on an unplugged monitor, is ignored too, and the window system then places the dialog.
    const QPoint position = settings::editCustomOverlayPosition;
    if (position != QPoint(-1, -1) && QGuiApplication::screenAt(position))
        move(position);
    show();
}

void EditCustomOverlayDialog::mousePressEvent(QMouseEvent* event)
{
    // A press on the empty area ends an edit (and so writes its value).
    if (!childAt(event->position().toPoint())) {
        if (QWidget* focused = focusWidget())
            focused->clearFocus();
    }
}

// Clears the focus Qt gives to a field on showing, so the dialog opens with no edit in progress,
// then ties the window to its parent; hideEvent undoes the tie.
void EditCustomOverlayDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    if (parentWidget())
        platform::AttachChildWindow(parentWidget(), this);
}

void EditCustomOverlayDialog::hideEvent(QHideEvent* event)
{
    platform::DetachChildWindow(this);
    QDialog::hideEvent(event);
}

void EditCustomOverlayDialog::moveEvent(QMoveEvent*)
{
    // Moves made while hidden, such as the one in ShowAtSavedPosition, are not recorded as the
    // user's choice.
    if (isVisible())
        settings::editCustomOverlayPosition = pos();
}
