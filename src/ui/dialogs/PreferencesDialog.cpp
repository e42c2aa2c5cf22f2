/*
 * Runs the preferences window: it builds the form, fills the controls when the window is shown,
 * and writes everything back at OK. The constructor fixes ranges, combo items and connections
 * first and collects the control rows last, since loading depends on all of them. Browse buttons
 * and the codec settings only change controls or members of the dialog, so a cancelled round
 * leaves the settings variables alone. The remaining methods deal with size: they switch pages,
 * keep the page area wide enough and work out a height for the window.
 */
#include "ui/dialogs/PreferencesDialog.h"

#include "app/AppPaths.h"
#include "app/KeyBindingManager.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "ui/dialogs/KeyBindingEditorPage.h"
#include "ui/dialogs/PreferencesForm.h"
#include "ui/controls/UiDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>

#include <algorithm>

// The order matters: Setup() creates the widgets that all later steps use, and the ranges and
// combo items must be in place before the first show loads values into them.
PreferencesDialog::PreferencesDialog(const QString& lastProjectDirPath, KeyBindingManager* keyBindingManager,
                                     QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<PreferencesForm>())
    , lastProjectDirPath(lastProjectDirPath)
    , keyBindingManager(keyBindingManager)
{
    ui->Setup(this);
    ui->preferencesStackedWdg->installEventFilter(this);

    // Row n of the list shows page n, since the form adds both in the same order.
    for (int row = 0; row < ui->menuListWdg->count(); ++row)
        pageIndices.append(row);
    // The policies are recorded before the first ShowPage(), which overwrites those of the hidden
    // pages with Ignored.
    for (int i = 0; i < ui->preferencesStackedWdg->count(); ++i)
        pageVerticalPolicies.append(ui->preferencesStackedWdg->widget(i)->sizePolicy().verticalPolicy());
    // The list is not connected yet, so selecting the row does not switch the page; ShowPage() is
    // called directly for that.
    ui->menuListWdg->setCurrentRow(0);
    ShowPage(0);

    // Ranges wider than the form's first ones.
    ui->cacheSizeSB->setRange(512, 32768);
    // The boxes clamp what is loaded into them, so the limits decide which settings survive an OK.
    // A cache size of 20000 would shrink to 16384 under the form's own range.
    ui->imageSeqFrameRateSpinBox->setRange(1.0, 120.0);
    ui->timeControlFrameOffsetSB->setRange(-999999, 999999);
    for (QSpinBox* box : {ui->scrubSpeedNormalSB, ui->scrubSpeedAltSB, ui->scrubSpeedShiftSB})
        box->setRange(1, 200);
    ui->annotationIdleCatchupSB->setRange(50, 250);
    ui->audioOutputBufferSizeSB->setRange(10000, 100000);

    if (keyBindingManager)
        ui->keyboardPage->CopyBindings(*keyBindingManager);

    // Filled before the connection to currentTextChanged below, so adding the items does not call
    // UpdateEncodingOptionVisibility().
    ui->exportContainerCmb->addItems(settings::exportFileFormats);
    ui->exportVideoCodecCmb->addItem(QStringLiteral("h264"));

    connect(ui->menuListWdg, &QListWidget::currentRowChanged, this, &PreferencesDialog::SetCurrentPage);
    connect(ui->tempDirBtn, &QPushButton::clicked, this, &PreferencesDialog::BrowseForTempDir);
    connect(ui->sourceRootDirBrowseBtn, &QPushButton::clicked, this, &PreferencesDialog::SelectSourceRootDir);
    connect(ui->ffmpegPathBtn, &QPushButton::clicked, this, &PreferencesDialog::BrowseForFFmpegPath);
    connect(ui->exportOutputDirBtn, &QPushButton::clicked, this, &PreferencesDialog::BrowseForDefaultExportDir);
    connect(ui->exportContainerCmb, &QComboBox::currentTextChanged, this,
            &PreferencesDialog::UpdateEncodingOptionVisibility);
    connect(ui->exportCodecSettingsBtn, &QPushButton::clicked, this, &PreferencesDialog::ShowVideoCodecSettingsDialog);
    connect(ui->okButton, &QPushButton::clicked, this, &PreferencesDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &PreferencesDialog::reject);

    ui->openMediaInNewPlayersCB->hide();
    ui->displayFrameNumberInTitleBarCB->hide();

    // The rows copy widget pointers from the form, so this has to follow Setup().
    controls = preferencestable::Rows(*ui);
}

// Defined here because the header only declares PreferencesForm, and unique_ptr needs the complete
// type to delete it.
PreferencesDialog::~PreferencesDialog() = default;

// Loading at each show is what discards the edits of a cancelled round: the controls keep them
// while hidden and are overwritten here.
void PreferencesDialog::showEvent(QShowEvent* event)
{
    // A window restored by the window system keeps the edits in progress.
    if (!event->spontaneous())
        LoadControls();
    QDialog::showEvent(event);
}

void PreferencesDialog::LoadControls()
{
    for (const preferencestable::ControlRow& row : controls)
        preferencestable::Load(row);
    // Taken from the setting, not from the box. If the setting was 40000 and the box clamped it to
    // 32768, OK counts as a change.
    initialCacheSize = settings::cacheSize;

    // While the environment supplies the path, the field can be read but not edited or browsed
    // for.
    const bool overridden = settings::ffmpegPathFromEnvironment;
    ui->ffmpegPathOverrideLabel->setVisible(overridden);
    ui->ffmpegPathLE->setEnabled(!overridden);
    ui->ffmpegPathBtn->setEnabled(!overridden);

    // The values go in by position and must pair up with the fields that accept() writes back.
    codecSettings = {settings::h264Quality, settings::h264Preset, settings::exportImagePadding,
                     settings::exportImageNumberingType};
    // Called explicitly because the combo sends no signal when loading leaves its text unchanged.
    UpdateEncodingOptionVisibility();

    ui->keyboardPage->Reload();
}

// All values are stored before SaveAppSettings() runs, and listeners are told after that.
// CacheSizeChanged comes before the accepted signal, which QDialog::accept() sends.
void PreferencesDialog::accept()
{
    if (keyBindingManager)
        ui->keyboardPage->Commit(*keyBindingManager);

    for (const preferencestable::ControlRow& row : controls)
        preferencestable::Store(row);
    settings::h264Quality = codecSettings.h264Quality;
    settings::h264Preset = codecSettings.h264Preset;
    settings::exportImagePadding = codecSettings.imagePadding;
    settings::exportImageNumberingType = codecSettings.imageNumbering;

    SaveAppSettings();
    // Loading 4096 and storing 8192 sends the signal; storing 4096 again does not.
    if (initialCacheSize != settings::cacheSize)
        emit CacheSizeChanged();
    QDialog::accept();
}

// The list reports row -1 when it has no current row; the page then stays as it is.
void PreferencesDialog::SetCurrentPage(int menuRow)
{
    if (menuRow >= 0 && menuRow < pageIndices.size())
        ShowPage(pageIndices.at(menuRow));
}

// Only the shown page counts toward the height the scroll area gives the
// pages: the others' vertical size policy is Ignored, so a page that fits
// shows no scroll bar. Every page opens at its top, whatever the page before
// it was scrolled to.
void PreferencesDialog::ShowPage(int index)
{
    QStackedWidget* stack = ui->preferencesStackedWdg;
    if (index < 0 || index >= stack->count())
        return;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* page = stack->widget(i);
        QSizePolicy policy = page->sizePolicy();
        // The recorded policy is needed because a hidden page's current one is already Ignored.
        // The horizontal policy is untouched, so hidden pages still count toward the width.
        policy.setVerticalPolicy(i == index ? pageVerticalPolicies.at(i) : QSizePolicy::Ignored);
        page->setSizePolicy(policy);
    }
    stack->setCurrentIndex(index);
    // The scroll area learns of its page's new height now, not at the next
    // pass of the event loop, so the scroll bar below is already the new one.
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(ui->pageScrollArea, &relayout);
    ui->pageScrollArea->verticalScrollBar()->setValue(0);
}

// Asks the pages directly, because the size hint of the stack leaves out the height of the hidden
// ones. Pages of 400, 620 and 500 pixels in a stack with a frame width of 1 give 622.
int PreferencesDialog::TallestPageHeight() const
{
    int tallest = 0;
    const QStackedWidget* stack = ui->preferencesStackedWdg;
    for (int i = 0; i < stack->count(); ++i) {
        const QWidget* page = stack->widget(i);
        tallest = std::max({tallest, page->minimumSizeHint().height(), page->minimumHeight()});
    }
    return tallest + 2 * stack->frameWidth();
}

void PreferencesDialog::UpdateEncodingOptionVisibility()
{
    const QString format = ui->exportContainerCmb->currentText();
    const bool movie = format == QLatin1String("mp4") || format == QLatin1String("mov");
    ui->exportVideoCodecCmb->setVisible(movie);
    ui->exportCodecSettingsBtn->setVisible(VideoCodecSettingsDialog::HasSettings(format));
}

void PreferencesDialog::ShowVideoCodecSettingsDialog()
{
    // The edited values stay in codecSettings until accept() copies them to the settings; the next
    // show overwrites them otherwise.
    VideoCodecSettingsDialog::Edit(ui->exportContainerCmb->currentText(), ui->exportVideoCodecCmb->currentText(),
                                   codecSettings, this);
}

namespace {

// Puts a chosen path into the field; a cancelled dialog leaves it.
void SetChosenPath(QLineEdit* edit, const QString& path)
{
    if (!path.isEmpty())
        edit->setText(path);
}

} // namespace

void PreferencesDialog::BrowseForTempDir()
{
    // With an empty field, browsing starts at the placeholder, which loading sets to the default
    // temp folder.
    const QString start = ui->tempDirLE->text().isEmpty() ? ui->tempDirLE->placeholderText() : ui->tempDirLE->text();
    SetChosenPath(ui->tempDirLE, UiDialogs::GetExistingDirectory(this, QStringLiteral("Select Temp Directory"),
                                                                   start, QFileDialog::ShowDirsOnly));
}

void PreferencesDialog::SelectSourceRootDir()
{
    const QString text = ui->sourceRootDirLE->text();
    // The test for empty text is needed because QDir treats an empty path as the current
    // directory, which exists. A folder that is gone falls back to the last project's folder.
    const QString start = (!text.isEmpty() && QDir(text).exists()) ? text : lastProjectDirPath;
    SetChosenPath(ui->sourceRootDirLE, UiDialogs::GetExistingDirectory(
                                           this, QStringLiteral("Select Source Directory"), start,
                                           QFileDialog::ShowDirsOnly));
}

void PreferencesDialog::BrowseForFFmpegPath()
{
    const QString text = ui->ffmpegPathLE->text();
    SetChosenPath(ui->ffmpegPathLE,
                  UiDialogs::GetOpenFileName(this, QStringLiteral("Select ffmpeg Executable"),
                                             text.isEmpty() ? GetDocumentsDirPath() : text, QString()));
}

void PreferencesDialog::BrowseForDefaultExportDir()
{
    const QString text = ui->exportOutputDirLE->text();
    SetChosenPath(ui->exportOutputDirLE, UiDialogs::GetExistingDirectory(
                                             this, QStringLiteral("Select Export Directory"),
                                             text.isEmpty() ? GetDocumentsDirPath() : text, QFileDialog::ShowDirsOnly));
}

// Polishing comes first so that the size hints use the final font and style, and the page area
// gets its width before the layout reports its least size.
void PreferencesDialog::FitWithin(const QSize& bounds)
{
    ensurePolished();
    UpdatePageAreaWidth();
    layout()->activate();
    const QMargins margins = layout()->contentsMargins();
    const int body = std::max(ui->menuListWdg->minimumSizeHint().height(), TallestPageHeight());
    const int buttons = std::max(ui->okButton->sizeHint().height(), ui->cancelButton->sizeHint().height());
    // A layout can report a negative spacing when the style has no single value for it.
    const int spacing = std::max(0, layout()->spacing());
    const int whole = margins.top() + body + spacing + buttons + margins.bottom();
    const QSize least = minimumSizeHint();
    // The least height wins over the bounds. If the whole content needs 668 pixels and the bounds
    // allow 500, the height is 500, but with a least height of 550 it is 550.
    resize(least.width(), std::max(least.height(), std::min(whole, bounds.height())));
}

void PreferencesDialog::UpdatePageAreaWidth()
{
    const QWidget* pages = ui->preferencesStackedWdg;
    // The scroll bar's width is always reserved, so the bar does not cover the page when it
    // appears. A page width of 500 and a bar of 17 give 517.
    const int width = std::max(pages->minimumSizeHint().width(), pages->minimumWidth())
                      + ui->pageScrollArea->verticalScrollBar()->sizeHint().width();
    // Skipping an unchanged width lets the layout settle, since this runs in answer to layout
    // requests.
    if (width != ui->pageScrollArea->minimumWidth())
        ui->pageScrollArea->setMinimumWidth(width);
}

bool PreferencesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->preferencesStackedWdg && event->type() == QEvent::LayoutRequest)
        UpdatePageAreaWidth();
    // The event is only observed: it goes on to the base class, and the stack still handles it.
    return QDialog::eventFilter(watched, event);
}
