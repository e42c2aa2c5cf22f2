/*
 * Edits the overlay settings in place: a control's signal runs a handler, which writes the value
 * into the global settings and emits OverlayRepaintRequested. Nothing flows back by itself, so
 * showEvent copies the settings into the controls when the pop-up appears. The controls must exist
 * before the layout and the connections use them. The colour and file dialogs both end with a
 * zero-delay timer, which asks for the pop-up again once the current handler has returned to the
 * event loop.
 */
#include "ui/viewer/ViewerOverlayOptionsWidget.h"

#include "app/AppPaths.h"
#include "app/FileHelpers.h"
#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/UiGlobals.h"
#include "ui/controls/UiDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The folder of the last image chosen in the pop-up.
QString lastImageDirPath;

// The box has no parent yet; it gets one when CreateLayout puts it into the layout installed on
// the widget. The range also clamps values set from code: a box made with 2 and 10 turns 15 into
// 10.
QSpinBox* CreateSpinBox(int minimum, int maximum, const QString& suffix)
{
    auto* box = new QSpinBox();
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setRange(minimum, maximum);
    box->setSuffix(suffix);
    return box;
}

// Takes a copy, so the caller's colour keeps its alpha. That matters because the line opacity is
// stored nowhere but in the alpha of the line colour setting.
QColor Opaque(QColor color)
{
    color.setAlpha(255);
    return color;
}

} // namespace

ViewerOverlayOptionsWidget::ViewerOverlayOptionsWidget(QWidget* parent)
    : QWidget(parent)
{
    CreateWidgets();
    CreateLayout();
    CreateConnections();
}

void ViewerOverlayOptionsWidget::CreateWidgets()
{
    // The limits match the checks in SetGridRows and SetGridColumns. Change them together, or a
    // box would show a number that its handler refuses to store.
    rowsSpinBox = CreateSpinBox(2, 10, QString());
    rowsSpinBox->setAlignment(Qt::AlignRight);
    rowsSpinBox->setMinimumWidth(30);
    rowsSpinBox->setObjectName(QStringLiteral("gridRows"));
    columnsSpinBox = CreateSpinBox(2, 10, QString());
    columnsSpinBox->setAlignment(Qt::AlignRight);
    columnsSpinBox->setMinimumWidth(30);
    columnsSpinBox->setObjectName(QStringLiteral("gridColumns"));
    colorButton = FlatButton::Create(QImage(), QSize(50, 20), 3, QStringLiteral("Line Color"));
    colorButton->setObjectName(QStringLiteral("lineColor"));
    // Starting at 1 means this box cannot make the lines fully transparent.
    opacitySpinBox = CreateSpinBox(1, 100, QStringLiteral("%"));
    opacitySpinBox->setFixedWidth(50);
    opacitySpinBox->setObjectName(QStringLiteral("lineOpacity"));
    imagePathEdit = new QLineEdit();
    imagePathEdit->setObjectName(QStringLiteral("imagePath"));
    browseButton = new QPushButton(QStringLiteral("..."));
    browseButton->setFixedSize(24, 22);
    imageTopSpinBox = CreateSpinBox(0, 4096, QStringLiteral(" px"));
    imageTopSpinBox->setFixedWidth(50);
    imageTopSpinBox->setObjectName(QStringLiteral("imageTop"));
    imageLeftSpinBox = CreateSpinBox(0, 4096, QStringLiteral(" px"));
    imageLeftSpinBox->setFixedWidth(50);
    imageLeftSpinBox->setObjectName(QStringLiteral("imageLeft"));
    imageOpacitySpinBox = CreateSpinBox(1, 100, QStringLiteral("%"));
    imageOpacitySpinBox->setFixedWidth(50);
    imageOpacitySpinBox->setObjectName(QStringLiteral("imageOpacity"));
}

void ViewerOverlayOptionsWidget::CreateLayout()
{
    auto* gridSize = new QHBoxLayout();
    gridSize->setContentsMargins(0, 0, 0, 0);
    gridSize->addSpacing(3);
    gridSize->addWidget(rowsSpinBox);
    gridSize->addWidget(new QLabel(QStringLiteral("x")));
    gridSize->addWidget(columnsSpinBox);
    gridSize->addStretch();

    auto* lineForm = new QFormLayout();
    lineForm->setSpacing(5);
    lineForm->addRow(QStringLiteral("Line Color:"), colorButton);
    lineForm->addRow(QStringLiteral("Opacity:"), opacitySpinBox);
    lineForm->addRow(QStringLiteral("Grid Size:"), gridSize);

    auto* pathRow = new QHBoxLayout();
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->addWidget(imagePathEdit);
    pathRow->addWidget(browseButton);

    auto* imageForm = new QFormLayout();
    imageForm->setSpacing(5);
    imageForm->addRow(QStringLiteral("Image:"), pathRow);
    imageForm->addRow(QStringLiteral("Top:"), imageTopSpinBox);
    imageForm->addRow(QStringLiteral("Left:"), imageLeftSpinBox);
    imageForm->addRow(QStringLiteral("Opacity:"), imageOpacitySpinBox);

    // Given the widget as parent, this layout becomes the owner of the nested layouts added below,
    // and their controls become children of the widget.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 0, 9, 9);
    layout->addLayout(lineForm);
    layout->addWidget(UiGlobals::CreateHorizontalSeparator());
    layout->addLayout(imageForm);

    setMinimumWidth(300);
    // Lets a click on an empty part of the panel take the focus away from a box being edited,
    // which makes that box send editingFinished.
    setFocusPolicy(Qt::StrongFocus);
}

void ViewerOverlayOptionsWidget::CreateConnections()
{
    // Boxes on valueChanged apply at once, even while typing: entering 150 as the top offset
    // stores 1, 15 and 150 in turn. Controls on editingFinished wait for Return or the loss of
    // focus.
    connect(rowsSpinBox, &QSpinBox::valueChanged, this, &ViewerOverlayOptionsWidget::SetGridRows);
    connect(columnsSpinBox, &QSpinBox::valueChanged, this, &ViewerOverlayOptionsWidget::SetGridColumns);
    connect(colorButton, &FlatButton::clicked, this, &ViewerOverlayOptionsWidget::ShowColorSelectDialog);
    connect(opacitySpinBox, &QSpinBox::editingFinished, this, &ViewerOverlayOptionsWidget::SetOverlayOpacity);
    connect(imagePathEdit, &QLineEdit::editingFinished, this, &ViewerOverlayOptionsWidget::SetImagePath);
    connect(browseButton, &QPushButton::clicked, this, &ViewerOverlayOptionsWidget::SelectImage);
    connect(imageTopSpinBox, &QSpinBox::valueChanged, this, &ViewerOverlayOptionsWidget::SetImagePosition);
    connect(imageLeftSpinBox, &QSpinBox::valueChanged, this, &ViewerOverlayOptionsWidget::SetImagePosition);
    connect(imageOpacitySpinBox, &QSpinBox::editingFinished, this, &ViewerOverlayOptionsWidget::SetImageOpacity);
}

void ViewerOverlayOptionsWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Both position boxes share SetImagePosition, which stores the two values together. Without
    // the blockers, loading a top of 40 would run it while the left box still held its old value,
    // and overwrite the stored left offset before it is read below.
    const QSignalBlocker blockTop(imageTopSpinBox);
    const QSignalBlocker blockLeft(imageLeftSpinBox);
    // The button shows the colour without its alpha; the opacity box beside it shows that part.
    colorButton->SetColors(Opaque(settings::viewerOverlayLineColor), QColor());
    // Rounded, not truncated: the colour keeps a 16-bit alpha, so a stored
    // 0.29 reads back as 0.28999... and would show (and later store) 28.
    opacitySpinBox->setValue(int(std::lround(settings::viewerOverlayLineColor.alphaF() * 100.0)));
    // A changed value runs SetGridRows here, which writes the loaded number back and asks for a
    // repaint. Rows and columns have separate handlers, so loading one cannot disturb the other.
    rowsSpinBox->setValue(settings::viewerOverlayGridRows);
    columnsSpinBox->setValue(settings::viewerOverlayGridColumns);
    imagePathEdit->setText(settings::viewerOverlayImagePath);
    imageTopSpinBox->setValue(settings::viewerOverlayImageTop);
    imageLeftSpinBox->setValue(settings::viewerOverlayImageLeft);
    imageOpacitySpinBox->setValue(settings::viewerOverlayImageOpacity);
}

// ---- handlers -------------------------------------------------------------

void ViewerOverlayOptionsWidget::SetGridRows(int value)
{
    // The method is public, so a value can arrive without having passed through the box's range.
    // An invalid one leaves setting and box untouched.
    if (value < 2 || value > 10)
        return;
    settings::viewerOverlayGridRows = value;
    // Keeps the box in step when the call comes from elsewhere. Such a call re-enters this method
    // once through valueChanged; the second setValue changes nothing, so it ends there.
    rowsSpinBox->setValue(value);
    emit OverlayRepaintRequested(false);
}

void ViewerOverlayOptionsWidget::SetGridColumns(int value)
{
    if (value < 2 || value > 10)
        return;
    settings::viewerOverlayGridColumns = value;
    columnsSpinBox->setValue(value);
    emit OverlayRepaintRequested(false);
}

void ViewerOverlayOptionsWidget::SetOverlayOpacity()
{
    // Changes the alpha and leaves the colour as it is: 40% is stored as an alpha of about 0.4.
    settings::viewerOverlayLineColor.setAlphaF(float(opacitySpinBox->value() * 0.01));
    emit OverlayRepaintRequested(false);
}

void ViewerOverlayOptionsWidget::SetImagePath()
{
    // The path is taken as typed, with no check that the file exists. The true below says that the
    // image itself changed; handlers that change just its placement or opacity pass false.
    settings::viewerOverlayImagePath = imagePathEdit->text();
    emit OverlayRepaintRequested(true);
}

void ViewerOverlayOptionsWidget::SetImagePosition()
{
    // Serves both boxes and reads them afresh, so it doesn't matter which one sent the signal.
    settings::viewerOverlayImageTop = imageTopSpinBox->value();
    settings::viewerOverlayImageLeft = imageLeftSpinBox->value();
    emit OverlayRepaintRequested(false);
}

void ViewerOverlayOptionsWidget::SetImageOpacity()
{
    settings::viewerOverlayImageOpacity = imageOpacitySpinBox->value();
    emit OverlayRepaintRequested(false);
}

// ---- line colour ----------------------------------------------------------

void ViewerOverlayOptionsWidget::ShowColorSelectDialog()
{
    // Kept with its alpha, because the setting changes live while the dialog is open and a cancel
    // has to bring back this exact colour.
    rememberedColor = settings::viewerOverlayLineColor;
    auto* dialog = new QColorDialog(UiGlobals::FindMainWindow());
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    // show() returns at once, so the dialog has to delete itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Set before the connections are made, so the starting colour is not reported back as a
    // change.
    dialog->setCurrentColor(Opaque(rememberedColor));
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QColorDialog::currentColorChanged, this,
            &ViewerOverlayOptionsWidget::OnColorDialogColorChanged);
    connect(dialog, &QColorDialog::colorSelected, this, &ViewerOverlayOptionsWidget::OnColorDialogColorSelected);
    connect(dialog, &QColorDialog::rejected, this, &ViewerOverlayOptionsWidget::OnColorDialogRejected);
    dialog->show();
}

void ViewerOverlayOptionsWidget::OnColorDialogColorChanged(const QColor& color)
{
    QColor line = color;
    // The dialog was started with an opaque colour, so the alpha comes from the setting. Picking
    // red while the lines are at 50% gives red at 50%.
    line.setAlphaF(settings::viewerOverlayLineColor.alphaF());
    settings::viewerOverlayLineColor = line;
    colorButton->SetColors(Opaque(color), QColor());
    emit OverlayRepaintRequested(false);
}

void ViewerOverlayOptionsWidget::OnColorDialogColorSelected(const QColor& color)
{
    OnColorDialogColorChanged(color);
    // Deferred so that the dialog's signal handling is finished before the pop-up is asked for
    // again.
    QTimer::singleShot(0, this, &ViewerOverlayOptionsWidget::ShowAgainLater);
}

void ViewerOverlayOptionsWidget::OnColorDialogRejected()
{
    // Undoes the live preview: colours tried in the dialog have already gone into the setting.
    settings::viewerOverlayLineColor = rememberedColor;
    colorButton->SetColors(Opaque(rememberedColor), QColor());
    emit OverlayRepaintRequested(false);
    QTimer::singleShot(0, this, &ViewerOverlayOptionsWidget::ShowAgainLater);
}

void ViewerOverlayOptionsWidget::ShowAgainLater()
{
    emit ShowAgainRequested(QPoint(), true, true);
}

// ---- image ----------------------------------------------------------------

void ViewerOverlayOptionsWidget::SelectImage()
{
    // Runs until a starting place is known, and then not again in this process. The seed may be
    // the full path of the current image instead of a folder; choosing a file replaces it with
    // that file's folder.
    if (lastImageDirPath.isEmpty()) {
        lastImageDirPath = !settings::viewerOverlayImagePath.isEmpty()
                                   && QFileInfo(settings::viewerOverlayImagePath).isFile()
                               ? settings::viewerOverlayImagePath
                               : GetDocumentsDirPath();
    }
    const QString file = UiDialogs::GetOpenFileName(UiGlobals::FindMainWindow(), QStringLiteral("Select Image"),
                                                      lastImageDirPath, FileHelpers::GetImageFileFilter());
    // An empty name means that nothing was chosen, and the setting stays. The path box is not
    // updated here; it picks up the new path in the next showEvent.
    if (!file.isEmpty()) {
        lastImageDirPath = QFileInfo(file).absolutePath();
        settings::viewerOverlayImagePath = file;
        emit OverlayRepaintRequested(true);
    }
    // Also runs after a cancel, since the pop-up has to come back either way.
    QTimer::singleShot(0, this, &ViewerOverlayOptionsWidget::ShowAgainAfterImageDialog);
}

void ViewerOverlayOptionsWidget::ShowAgainAfterImageDialog()
{
    emit ShowAgainRequested(QPoint(), true, true);
}
