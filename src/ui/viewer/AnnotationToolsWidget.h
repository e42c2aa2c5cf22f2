#pragma once

#include "ui/viewer/AnnotationTypes.h"

#include <QList>
#include <QWidget>

class FlatButton;
class GhostingOptionsWidget;
class KeyBindingManager;
class MonitorComboBox;
class PopUpWidget;

// The vertical annotation tool bar beside the viewer: seven tool buttons, the
// ghosting and hold-frames toggles (ghosting options on a right-click) and
// compact drop-downs for the active layer, the background fill and the
// annotations' visibility. It keeps no viewer state: choices go out as
// requests, the viewer's changes come back through the Update slots.
//
// Created by the monitor panel; GUI thread only.
class AnnotationToolsWidget : public QWidget
{
    Q_OBJECT

public:
    AnnotationToolsWidget(KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    int GetActiveTool() const { return activeTool; }
    FlatButton* GetToolButton(AnnotationToolType tool) const;
    FlatButton* GetHoldFramesButton() const { return holdFramesButton; }
    FlatButton* GetGhostingButton() const { return ghostingButton; }
    MonitorComboBox* GetLayerComboBox() const { return layerComboBox; }
    MonitorComboBox* GetVisibilityComboBox() const { return visibilityComboBox; }
    MonitorComboBox* GetFillComboBox() const { return fillComboBox; }
    // Null until the first right-click on the ghosting button.
    PopUpWidget* GetGhostingPopUp() const { return ghostingPopUp; }

public slots:
    void SetActiveTool(AnnotationToolType tool);
    void SetActiveToolFromSender();
    void SyncUiToSettings();
    void SetHoldFramesEnabled(bool enabled);
    void ToggleHoldFramesEnabled();
    void UpdateHoldFramesBtn(bool enabled);
    void SetGhostingEnabled(bool enabled);
    void ToggleGhostingEnabled();
    void UpdateGhostingBtn(bool enabled);
    void ShowGhostingOptions();
    void OnGhostingPropertiesUpdated();
    void OnAnnotationLayerChanged(int row);
    void OnAnnotationVisibilityChanged(int row);
    void OnAnnotationBackgroundOpacityChanged(int row);
    void UpdateAnnotationLayer(AnnotationLayer layer);
    void UpdateAnnotationVisibility(AnnotationVisibility visibility);
    void UpdateAnnotationOpacity(int opacity);
    void UpdateToolTips();

signals:
    void ActiveToolChanged(AnnotationToolType toolType);
    void EnableHoldFramesRequested(bool enable);
    void EnableGhostingRequested(bool enable);
    void GhostingPropertiesUpdated();
    void AnnotationActiveLayerChangeRequested(AnnotationLayer layer);
    void AnnotationVisibilityChangeRequested(AnnotationVisibility visibility);
    void AnnotationSelectBackgroundFillColorRequested();
    void AnnotationBackgroundOpacityChangeRequested(int opacity);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void CheckToolButtons();

    KeyBindingManager* keyBindings;
    int activeTool = 0;
    QList<FlatButton*> toolButtons; // indexed by AnnotationToolType
    FlatButton* holdFramesButton = nullptr;
    FlatButton* ghostingButton = nullptr;
    MonitorComboBox* layerComboBox = nullptr;
    MonitorComboBox* visibilityComboBox = nullptr;
    MonitorComboBox* fillComboBox = nullptr;
    PopUpWidget* ghostingPopUp = nullptr;
    GhostingOptionsWidget* ghostingOptions = nullptr;
};
