#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>

#include <array>

class FlatButton;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The modeless "Custom Overlay Editor": lists the overlay files of the
// overlay folder by display name, shows the selected overlay in its controls
// and writes every change straight back to that file, announcing it with
// CustomOverlayChanged so the viewer follows live. Its menu creates,
// duplicates, renames and deletes overlays. While shown it is kept above its
// parent's window and it reopens where the user left it.
//
// The record edited is UiGlobals::customOverlayComposition; the file written
// is the one named by the overlay list's current row. GUI thread only; the
// filling flag (not a lock) keeps the controls' change signals from writing
// while the editor fills them.
//
// Widgets, list and writing: EditCustomOverlayDialog.cpp; the overlay menu,
// colour and image choosers and window events: EditCustomOverlayDialogMenu.cpp.
class EditCustomOverlayDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EditCustomOverlayDialog(QWidget* parent = nullptr);

    // Moves to the stored position when a screen is there, then shows.
    void ShowAtSavedPosition();

    // The overlay menu's commands.
    void NewOverlay();
    void DuplicateOverlay();
    void RenameOverlay();
    void DeleteOverlay();

signals:
    void CustomOverlayChanged(bool resetImage);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // The four controls every element row has (border, safe area, centre,
    // grid, phi grid, dynamic symmetry, dynamic symmetry grid: file order).
    struct ElementControls
    {
        QCheckBox* enabled = nullptr;
        FlatButton* color = nullptr;
        QSpinBox* opacity = nullptr;
        QComboBox* style = nullptr;
    };

    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();

    void ResetControls();
    void LoadOverlayList();
    int InsertOverlayItem(const QString& name, const QString& path);
    void LoadSelectedOverlay();
    void FillControls();
    void StoreControls();
    void UpdateCustomOverlay();
    QString CurrentOverlayPath() const;

    void ShowColorSelectDialog();
    void OnColorDialogColorChanged(const QColor& color);
    void OnColorDialogColorSelected(const QColor& color);
    void OnColorDialogRejected();
    void SelectImage();
    void ShowOverlayMenu();
    void CreateOverlay(bool isNew);
    // Empty when cancelled or left empty.
    QString AskOverlayName(const QString& title, const QString& text);
    void CreateOverlayFile(const QString& name);
    bool SaveCurrentOverlay();

    bool filling = false;
    QGroupBox* compositionGroup = nullptr;
    QGridLayout* compositionLayout = nullptr;
    std::array<ElementControls, 7> elements;
    QSpinBox* actionSpinBox = nullptr;
    QSpinBox* titleSpinBox = nullptr;
    QSpinBox* sizeSpinBox = nullptr;
    QSpinBox* rowsSpinBox = nullptr;
    QSpinBox* columnsSpinBox = nullptr;
    QGroupBox* imageGroup = nullptr;
    QLineEdit* imagePathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QSpinBox* imageTopSpinBox = nullptr;
    QSpinBox* imageLeftSpinBox = nullptr;
    QSpinBox* imageOpacitySpinBox = nullptr;
    QComboBox* overlayComboBox = nullptr;
    QPushButton* menuButton = nullptr;
    QPointer<FlatButton> pendingColorButton; // null while no colour dialog is open
    QColor rememberedColor;
};
