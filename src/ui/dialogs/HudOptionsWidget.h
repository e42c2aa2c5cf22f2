#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;

// Content of the viewer's heads-up-display pop-up: whether the HUD shows, in
// which corner, and which elements. Every user change writes all six "hud"
// settings at once and asks for an overlay repaint; showing the widget only
// loads the controls.
//
// GUI thread only.
class HudOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit HudOptionsWidget(QWidget* parent = nullptr);

    QComboBox* GetPositionCombo() const { return positionCombo; }
    QCheckBox* GetVisibleCheck() const { return visibleCheck; }
    QCheckBox* GetFilePathCheck() const { return filePathCheck; }
    QCheckBox* GetFileNameCheck() const { return fileNameCheck; }
    QCheckBox* GetFrameCheck() const { return frameCheck; }
    QCheckBox* GetPictureTypeCheck() const { return pictureTypeCheck; }

signals:
    void RefreshOverlayRequested();

public slots:
    void UpdateHudSettings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QComboBox* positionCombo = nullptr;
    QCheckBox* visibleCheck = nullptr;
    QCheckBox* filePathCheck = nullptr;
    QCheckBox* fileNameCheck = nullptr;
    QCheckBox* frameCheck = nullptr;
    QCheckBox* pictureTypeCheck = nullptr;
    bool updating = false; // set while showEvent loads the controls
};
