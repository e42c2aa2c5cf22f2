#pragma once

#include <QWidget>

class FlatButton;
class QRadioButton;
class QSpinBox;

// The ghosting options of the ghosting pop-up: how many previous and next
// records are ghosted, their tints, and whether neighbours count by record or
// by frame distance. Edits go straight to the settings.
//
// GUI thread only.
class GhostingOptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GhostingOptionsWidget(QWidget* parent = nullptr);

    QSpinBox* GetPreviousSpinBox() const { return previousSpinBox; }
    QSpinBox* GetNextSpinBox() const { return nextSpinBox; }
    QRadioButton* GetByAnnotationButton() const { return byAnnotationButton; }

public slots:
    void UpdateGhostingProperties();
    void ShowColorSelectDialog();

signals:
    void GhostingPropertiesChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateWidgets();
    void CreateLayout();
    void CreateConnections();

    QSpinBox* previousSpinBox = nullptr;
    QSpinBox* nextSpinBox = nullptr;
    FlatButton* previousTintButton = nullptr;
    FlatButton* nextTintButton = nullptr;
    QRadioButton* byFrameButton = nullptr;
    QRadioButton* byAnnotationButton = nullptr;
};
