#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

class FlatButton;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The content of the "Overlay Options" pop-up: grid size, line colour and
// opacity of the built-in overlays, and the image overlay (file, offset,
// opacity). Every change goes straight into the "overlay" settings and is
// announced with OverlayRepaintRequested. A modal colour or file dialog
// closes the pop-up, so afterwards ShowAgainRequested asks the owner to show
// it again.
//
// Holds no copy of the settings (apart from the line colour remembered while
// a colour dialog is open): showEvent reloads them. GUI thread only.
class ViewerOverlayOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ViewerOverlayOptionsWidget(QWidget* parent = nullptr);

    // Handlers of the controls.
    void SetGridRows(int value);
    void SetGridColumns(int value);
    void SetOverlayOpacity();
    void SetImagePath();
    void SetImagePosition();
    void SetImageOpacity();
    void ShowColorSelectDialog();
    void SelectImage();

signals:
    void OverlayRepaintRequested(bool resetImage);
    void ShowAgainRequested(QPoint pos, bool isInternal, bool usePreviousPosition);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void OnColorDialogColorChanged(const QColor& color);
    void OnColorDialogColorSelected(const QColor& color);
    void OnColorDialogRejected();
    void ShowAgainLater();
    void ShowAgainAfterImageDialog();

    QSpinBox* rowsSpinBox = nullptr;
    QSpinBox* columnsSpinBox = nullptr;
    FlatButton* colorButton = nullptr;
    QSpinBox* opacitySpinBox = nullptr;
    QLineEdit* imagePathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QSpinBox* imageTopSpinBox = nullptr;
    QSpinBox* imageLeftSpinBox = nullptr;
    QSpinBox* imageOpacitySpinBox = nullptr;
    QColor rememberedColor; // the line colour before the open colour dialog
};
