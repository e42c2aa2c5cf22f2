/*
 * Builds the form that shows and edits the primary timeline's properties. The constructor creates
 * the controls, places them in group boxes, connects them, and last hides the groups that need a
 * timeline. Small helpers give the spin boxes, buttons and rows a common look. Once connected,
 * control runs both ways: project and timeline changes call update slots that fill the widgets,
 * while user edits call set or reset slots. Each widget has the panel or one of its groups as
 * parent, so Qt deletes it along with the panel.
 */
#include "ui/sidebar/TimelinePropertiesPanel.h"

#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/sidebar/AudioOverrideLineEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int spinWidth = 82;
constexpr int smallSpinWidth = 54;
constexpr int buttonWidth = 54;
// Bounds both the audio delay in milliseconds and the frame offset, in either direction. As a
// delay it is later scaled to at most 999999 * 1000 = 999999000, which still fits a 32-bit int.
constexpr int offsetLimit = 999999;

// Without arrow buttons the value is still typed or stepped with the arrow keys. The range also
// clamps later setValue calls, so code that shows a value must set a wide enough range first.
QSpinBox* MakeSpin(QWidget* parent, int minimum, int maximum)
{
    auto* spin = new QSpinBox(parent);
    spin->setFixedWidth(spinWidth);
    spin->setRange(minimum, maximum);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

// Values are rounded to the given number of decimals: with 2 decimals, 0.126 is kept as 0.13.
QDoubleSpinBox* MakeDoubleSpin(QWidget* parent, double minimum, double maximum, int decimals)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setFixedWidth(smallSpinWidth);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(0.1);
    spin->setDecimals(decimals);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return spin;
}

QPushButton* MakeButton(QWidget* parent, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(buttonWidth);
    return button;
}

QLabel* MakeValueLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    // An explicit minimum overrides the label's size hint, which would otherwise let a long path
    // force the whole side bar to be as wide as its text.
    label->setMinimumWidth(1);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A row of widgets followed by a stretch.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, int spacing = -1)
{
    // Has no parent yet: the addLayout call that receives the row takes ownership of it.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The default of -1 leaves the style's own spacing in place, while 0 is a real request for no
    // gap.
    if (spacing >= 0)
        row->setSpacing(spacing);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    row->addStretch();
    return row;
}

// Passing the group to the constructor installs the layout on it, so call this once per group: Qt
// refuses a second layout on the same widget.
QVBoxLayout* GroupLayout(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 6, 6, 6);
    return layout;
}

} // namespace

// projectManager must not be null, since CreateConnections dereferences it. Connections are made
// after CreateControls so that its initial setChecked calls reach no slot.
TimelinePropertiesPanel::TimelinePropertiesPanel(ProjectManager* projectManager, QWidget* parent)
    : QWidget(parent)
    , projectManager(projectManager)
{
    CreateControls();
    CreateLayout();
    CreateConnections();
    // No timeline is followed yet, so the groups managed there stay hidden until
    // PrimaryTimelineChanged brings one.
    UpdateGroupVisibility();
}

void TimelinePropertiesPanel::CreateControls()
{
    sourceInputGroup = new QGroupBox(tr("Source Input"), this);
    sourcePathEdit = new QLineEdit(sourceInputGroup);
    sourcePathEdit->setReadOnly(true);
    replaceButton = new QPushButton(tr("Replace"), sourceInputGroup);
    sourceRootLabel = new QLabel(tr("Source Root:   "), sourceInputGroup);
    sourceRootValue = MakeValueLabel(sourceInputGroup, tr("<not set>"));
    relativePathLabel = new QLabel(tr("Relative Path:  "), sourceInputGroup);
    relativePathValue = MakeValueLabel(sourceInputGroup, tr("<not available>"));
    showRelativePathCheck = new QCheckBox(tr("Show Relative Path"), sourceInputGroup);
    // Must come after the four labels are created, because it touches all of them. It matches the
    // check box, which starts unchecked.
    SetRelativePathVisible(false);

    audioOverrideGroup = new QGroupBox(tr("Audio Override"), this);
    audioOverrideEdit = new AudioOverrideLineEdit(projectManager, audioOverrideGroup);
    clearAudioOverrideButton = MakeButton(audioOverrideGroup, tr("Clear"));

    rangeGroup = new QGroupBox(tr("Range"), this);
    // A range of 0 to 0 pins both boxes at 0 until UpdatePlaybackRangeWidgetValues sets the limits
    // of a real timeline.
    rangeStartSpin = MakeSpin(rangeGroup, 0, 0);
    rangeEndSpin = MakeSpin(rangeGroup, 0, 0);
    rangeResetButton = MakeButton(rangeGroup, tr("Reset"));

    audioTrackGroup = new QGroupBox(tr("Audio Track"), this);
    audioTrackCombo = new QComboBox(audioTrackGroup);

    audioDelayGroup = new QGroupBox(tr("Audio Delay (ms)"), this);
    audioDelaySpin = MakeSpin(audioDelayGroup, -offsetLimit, offsetLimit);
    audioDelayResetButton = MakeButton(audioDelayGroup, tr("Reset"));

    tcOffsetGroup = new QGroupBox(tr("TC Frame Offset Override"), this);
    tcOffsetSpin = MakeSpin(tcOffsetGroup, -offsetLimit, offsetLimit);
    tcResetButton = MakeButton(tcOffsetGroup, tr("Reset"));
    tcEnabledCheck = new QCheckBox(tr("Enabled"), tcOffsetGroup);

    panZoomGroup = new QGroupBox(tr("Pan/Zoom"), this);
    panXSpin = MakeDoubleSpin(panZoomGroup, -1.0, 1.0, 2);
    panYSpin = MakeDoubleSpin(panZoomGroup, -1.0, 1.0, 2);
    // The lower limit of 1.0 also catches the 0.0 that UpdatePanZoomWidgetValues sets when there
    // is no timeline: the box then shows 1.0.
    zoomSpin = MakeDoubleSpin(panZoomGroup, 1.0, 4.0, 1);
    panZoomResetButton = MakeButton(panZoomGroup, tr("Reset"));
    panZoomEnabledCheck = new QCheckBox(tr("Enabled"), panZoomGroup);

    optionsGroup = new QGroupBox(tr("Options"), this);
    useSourceInOutsCheck = new QCheckBox(tr("Use Source In/Outs"), optionsGroup);
    useSourceInOutsCheck->setChecked(true);
    useSourceAudioDelayCheck = new QCheckBox(tr("Use Source Audio Delay"), optionsGroup);
    useSourceAudioDelayCheck->setChecked(true);
}

void TimelinePropertiesPanel::CreateLayout()
{
    QVBoxLayout* source = GroupLayout(sourceInputGroup);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(sourcePathEdit);
    pathRow->addWidget(replaceButton);
    source->addLayout(pathRow);
    auto* pathForm = new QFormLayout;
    pathForm->addRow(sourceRootLabel, sourceRootValue);
    pathForm->addRow(relativePathLabel, relativePathValue);
    source->addLayout(pathForm);
    source->addWidget(showRelativePathCheck);

    // Built without Row because there is no trailing stretch here: the edit field takes the spare
    // width.
    auto* overrideRow = new QHBoxLayout(audioOverrideGroup);
    overrideRow->setContentsMargins(6, 6, 6, 6);
    overrideRow->addWidget(audioOverrideEdit);
    overrideRow->addWidget(clearAudioOverrideButton);

    GroupLayout(rangeGroup)->addLayout(Row({rangeStartSpin, rangeEndSpin, rangeResetButton}, 2));
    GroupLayout(audioTrackGroup)->addWidget(audioTrackCombo);
    GroupLayout(audioDelayGroup)->addLayout(Row({audioDelaySpin, audioDelayResetButton}));

    QVBoxLayout* tc = GroupLayout(tcOffsetGroup);
    tc->setSpacing(2);
    tc->addLayout(Row({tcOffsetSpin, tcResetButton}));
    tc->addLayout(Row({tcEnabledCheck}));

    QVBoxLayout* panZoom = GroupLayout(panZoomGroup);
    panZoom->setSpacing(2);
    panZoom->addLayout(Row({panXSpin, panYSpin, zoomSpin, panZoomResetButton}));
    panZoom->addLayout(Row({panZoomEnabledCheck}));

    QVBoxLayout* options = GroupLayout(optionsGroup);
    options->addWidget(useSourceInOutsCheck);
    options->addWidget(useSourceAudioDelayCheck);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // The order of this list is the order on screen. Hidden groups take no room, and the stretch
    // after the loop keeps the visible ones at the top.
    for (QGroupBox* group : {sourceInputGroup, audioOverrideGroup, rangeGroup, audioTrackGroup, audioDelayGroup,
                             tcOffsetGroup, panZoomGroup, optionsGroup})
        layout->addWidget(group);
    layout->addStretch();
}

void TimelinePropertiesPanel::CreateConnections()
{
    using P = TimelinePropertiesPanel;
    connect(projectManager, &ProjectManager::ProjectPathChanged, this, &P::UpdateSourcePath);
    connect(projectManager, &ProjectManager::SourceRootDirPathChanged, this, &P::UpdateSourcePath);
    connect(projectManager->GetAvManager(), &AvManager::PrimaryTimelineChanged, this, &P::SetTimeline);
    connect(replaceButton, &QPushButton::clicked, this, &P::ReplaceSource);
    connect(showRelativePathCheck, &QCheckBox::toggled, this, &P::SetRelativePathVisible);
    connect(audioOverrideEdit, &AudioOverrideLineEdit::AudioOverrideChanged, this, &P::SetAudioOverride);
    connect(clearAudioOverrideButton, &QPushButton::clicked, this, &P::ClearAudioOverride);
    // editingFinished waits for Enter or loss of focus, so a half-typed number does not move the
    // range. The flag tells ApplyRangeEdit which end the user changed.
    connect(rangeStartSpin, &QSpinBox::editingFinished, this, [this] { ApplyRangeEdit(true); });
    connect(rangeEndSpin, &QSpinBox::editingFinished, this, [this] { ApplyRangeEdit(false); });
    connect(rangeResetButton, &QPushButton::clicked, this, &P::ResetPlaybackRange);
    connect(tcOffsetSpin, &QSpinBox::editingFinished, this, &P::SetTimeControlFrameOffsetOverride);
    connect(tcEnabledCheck, &QCheckBox::toggled, this, &P::SetTimeControlFrameOffsetOverride);
    connect(tcResetButton, &QPushButton::clicked, this, &P::ResetTimeControlFrameOffsetOverride);
    // valueChanged makes pan and zoom follow the edit live; editingFinished sends the final values
    // once more. As valueChanged also fires on setValue, any refresh of these boxes has to block
    // their signals.
    for (QDoubleSpinBox* spin : {panXSpin, panYSpin, zoomSpin}) {
        connect(spin, &QDoubleSpinBox::valueChanged, this, &P::SetPanZoom);
        connect(spin, &QDoubleSpinBox::editingFinished, this, &P::SetPanZoom);
    }
    connect(panZoomEnabledCheck, &QCheckBox::toggled, this, &P::SetPanZoom);
    connect(panZoomResetButton, &QPushButton::clicked, this, &P::ResetPanZoom);
    // SetAudioTrackBySender takes no argument, so Qt drops the row number and the slot reads the
    // stream index from the item's data.
    connect(audioTrackCombo, &QComboBox::currentIndexChanged, this, &P::SetAudioTrackBySender);
    connect(audioDelaySpin, &QSpinBox::editingFinished, this, &P::SetAudioDelay);
    connect(audioDelayResetButton, &QPushButton::clicked, this, &P::ResetAudioDelay);
    // clicked fires on user action only, unlike toggled, which also fires when code calls
    // setChecked.
    connect(useSourceInOutsCheck, &QCheckBox::clicked, this, &P::SetUseSourceInOuts);
    connect(useSourceAudioDelayCheck, &QCheckBox::clicked, this, &P::SetUseSourceAudioDelay);
}

// Qt already reports the widget as visible here, so a receiver that asks isVisible gets true. Only
// showing is announced: there is no matching signal with false from this method.
void TimelinePropertiesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}
