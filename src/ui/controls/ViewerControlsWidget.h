#pragma once

#include "ui/controls/ViewerTypes.h"

#include <QPoint>
#include <QWidget>

class FlatButton;
class KeyBindingManager;
class MonitorComboBox;
class PopUpWidget;

// The strip of viewer controls: layout, background, transparency and
// overlay drop-downs and the A/B wipe button. It keeps no viewer state: a
// choice becomes a request signal, and the viewer's changes come back through
// the Update slots, which only move the controls (without signals).
// It also owns the overlay options pop-up.
//
// GUI thread only.
class ViewerControlsWidget : public QWidget
{
    Q_OBJECT

public:
    // keyBindings may be null (plain tool tips).
    explicit ViewerControlsWidget(KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    void UpdateToolTips();

    MonitorComboBox* LayoutComboBox() const { return layoutComboBox; }
    MonitorComboBox* BackgroundComboBox() const { return backgroundComboBox; }
    MonitorComboBox* TransparencyComboBox() const { return transparencyComboBox; }
    MonitorComboBox* OverlayComboBox() const { return overlayComboBox; }
    FlatButton* WipeButton() const { return wipeButton; }
    // Null until first shown.
    PopUpWidget* OverlayOptionsPopUp() const { return overlayOptionsPopUp; }
    // The overlay options panel lives with the viewer (a layer above this
    // one): its host hands it over before the pop-up is first shown, and the
    // pop-up adopts it below its title.
    void SetOverlayOptionsPanel(QWidget* panel) { overlayOptionsPanel = panel; }

signals:
    void LayoutChangeRequested(ViewerLayoutType layoutType);
    void BackgroundChangeRequested(ViewerBackgroundType backgroundType);
    void OpacityChangeRequested(int viewportIndex, float value);
    void ViewerOverlayChangeRequested(ViewerOverlayDrawable drawable);
    void EditCustomOverlayRequested();
    void ViewerOverlayRepaintRequested(bool resetImage);
    void WipeEnabledRequested(bool enable);

public slots:
    void OnCurrentLayoutChanged(int row);
    void OnBackgroundChanged(int row);
    void OnCurrentTransparencyChanged(int row);
    void OnViewerOverlayChanged(int row);
    void OnWipeClicked();
    void UpdateViewerLayout(ViewerLayoutType layoutType);
    void UpdateViewerBackground(ViewerBackgroundType backgroundType);
    void UpdateViewerTransparency(float alpha);
    void UpdateViewerOverlayDrawable(ViewerOverlayDrawable drawable);
    void UpdateWipeState(bool enable);
    // pos in this strip's coordinates. Without context-menu offsets the
    // pop-up is centred on pos; with them it opens below the strip,
    // right-aligned with a 6-pixel overhang, or (usePreviousPosition) where
    // it was last shown.
    void ShowOverlayOptionsPopUp(QPoint pos, bool useContextMenuOffsets, bool usePreviousPosition);
    void ShowEditCustomOverlayDialog();

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    // Selects the first row whose value equals value; false when none does.
    static bool SelectRowWithValue(MonitorComboBox* comboBox, int value);

    KeyBindingManager* keyBindings;
    MonitorComboBox* layoutComboBox = nullptr;
    MonitorComboBox* backgroundComboBox = nullptr;
    MonitorComboBox* transparencyComboBox = nullptr;
    MonitorComboBox* overlayComboBox = nullptr;
    FlatButton* wipeButton = nullptr;
    PopUpWidget* overlayOptionsPopUp = nullptr;
    QWidget* overlayOptionsPanel = nullptr; // adopted by the pop-up when it is built
    int lastOverlayDrawable = 0;
};
