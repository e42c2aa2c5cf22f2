#pragma once

#include "ui/viewer/AnnotationTypes.h"

#include <QColor>
#include <QList>
#include <QWidget>

class FlatButton;
class KeyBindingManager;
class MonitorSpinBox;

// The horizontal annotation options bar: size and opacity of the active tool
// (kept per tool in the settings and in the process-wide current values the
// overlay reads at each press), the colour button with eight custom-colour
// swatches, the eyedropper, undo, redo and clear.
//
// Created by the monitor panel; GUI thread only.
class AnnotationOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int swatchCount = 8;

    AnnotationOptionsWidget(KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    MonitorSpinBox* GetSizeSpinBox() const { return sizeSpinBox; }
    MonitorSpinBox* GetOpacitySpinBox() const { return opacitySpinBox; }
    FlatButton* GetColorButton() const { return colorButton; }
    FlatButton* GetSwatch(int index) const { return swatches.value(index); }
    FlatButton* GetEyeDropperButton() const { return eyeDropperButton; }

    // The custom colours of the colour dialogs from and to annotationColorPresets.
    static void LoadCustomColors();
    static void SaveCustomColors();

public slots:
    void SetActiveToolSize(double size);
    void SetActiveToolOpacity(double percent);
    void IncreaseActiveToolSize();
    void DecreaseActiveToolSize();
    void OnActiveToolChanged(AnnotationToolType tool);
    void ShowColorSelectDialog();
    void SetColor(const QColor& color);
    void SetColorFromBtn();
    void SetEyeDropperEnabled(bool enabled);
    void OnEyeDropperToggled();
    void SetEyeDropperChecked(bool checked);
    void Undo();
    void Redo();
    void Clear();
    void UpdateToolTips();
    void UpdateColorSwatches();

signals:
    void UndoRequested();
    void RedoRequested();
    void ClearRequested();
    void SetEyeDropperEnabledRequested(bool enable);

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();
    void ApplyColor(const QColor& color);
    void StoreToolSettings();

    KeyBindingManager* keyBindings;
    int activeTool = 0;
    MonitorSpinBox* sizeSpinBox = nullptr;
    MonitorSpinBox* opacitySpinBox = nullptr;
    FlatButton* colorButton = nullptr;
    QList<FlatButton*> swatches;
    FlatButton* eyeDropperButton = nullptr;
    FlatButton* undoButton = nullptr;
    FlatButton* redoButton = nullptr;
    FlatButton* clearButton = nullptr;
};
