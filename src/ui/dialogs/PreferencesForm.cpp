/*
 * Builds the widgets of the preferences window in code and keeps pointers to them in the form's
 * members. Setup() is the entry point: it calls one builder per page, except for the keyboard
 * page, which is a class of its own, and puts the pages into a stack inside a scroll area. Small
 * helpers create named widgets and arrange them in rows, columns and pages. Widgets start without
 * a parent and get one when their layout is attached to a group, a page or the dialog, which then
 * owns them. The values and ranges set here are starting points that the dialog may replace.
 */
#include "ui/dialogs/PreferencesForm.h"

#include "ui/dialogs/KeyBindingEditorPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Returns the widget with its own type, so that creating, naming and assigning it to a member fit
// in one expression.
template <class W> W* Named(W* widget, const char* objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// The box has no parent yet; adding it to the layout of a page gives it one. A builder installs
// the inner layout itself or through Column().
QGroupBox* Group(const QString& title, const char* objectName)
{
    return Named(new QGroupBox(title), objectName);
}

QCheckBox* Check(const QString& text, const char* objectName)
{
    return Named(new QCheckBox(text), objectName);
}

// Radio buttons exclude each other among siblings of one parent. The buttons of one choice must
// therefore end up in the same group box, and two separate choices must not share one.
QRadioButton* Radio(const QString& text, const char* objectName)
{
    return Named(new QRadioButton(text), objectName);
}

// Spin boxes have no arrow buttons; all but the scrub speeds are right-aligned.
QSpinBox* Spin(const char* objectName, int low, int high, bool rightAligned = true)
{
    auto* box = Named(new QSpinBox, objectName);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A new box holds 0, and setting the range moves that into the limits, so a box from 256 to
    // 16384 starts at 256 until a setting is loaded.
    box->setRange(low, high);
    // The fixed policy keeps the box at its size hint, so a wide row does not stretch it.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (rightAligned)
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

QPushButton* BrowseButton(const char* objectName)
{
    auto* button = Named(new QPushButton(QStringLiteral("Browse...")), objectName);
    // The button stays out of the tab order, and clicking it does not take the keyboard focus from
    // the field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A line edit with its "Browse..." button on one row.
QHBoxLayout* PathRow(QLineEdit* edit, QPushButton* button)
{
    // The layout has no parent widget here. The caller must add it to a layout that is installed
    // on one, or the widgets stay without a parent.
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

// The closing stretch takes the spare width, which keeps the widgets together at the left. As in
// PathRow(), the caller has to add the result to an installed layout.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    if (stretch)
        row->addStretch();
    return row;
}

// Passing the parent to the layout installs it at once, so the widgets become children of that
// parent as they are added. The parent must not have a layout yet.
QVBoxLayout* Column(QWidget* parent, std::initializer_list<QWidget*> widgets)
{
    auto* column = new QVBoxLayout(parent);
    for (QWidget* widget : widgets)
        column->addWidget(widget);
    return column;
}

// A page: its group boxes stacked, closed by a stretch.
QWidget* Page(const char* objectName, std::initializer_list<QWidget*> groups)
{
    auto* page = Named(new QWidget, objectName);
    auto* layout = new QVBoxLayout(page);
    // Only the left side keeps a gap, which separates the page from the page list; the page area
    // itself adds no frame.
    layout->setContentsMargins(6, 0, 0, 0);
    for (QWidget* group : groups)
        layout->addWidget(group);
    // Takes the spare height on a page that is lower than the area, so the groups stay at the top
    // instead of spreading out.
    layout->addStretch();
    return page;
}

} // namespace

// Creates the controls first and arranges them afterwards. The members assigned here are read
// later by the control table, so a control that is dropped from this page must also lose its row
// there.
QWidget* PreferencesForm::GeneralPage()
{
    tempDirLE = Named(new QLineEdit, "tempDirLE");
    tempDirBtn = BrowseButton("tempDirBtn");
    auto* tempGroup = Group(QStringLiteral("Temp Directory"), "tempDirGrp");
    auto* tempLayout = new QVBoxLayout(tempGroup);
    tempLayout->addLayout(PathRow(tempDirLE, tempDirBtn));

    // The dialog replaces this range with 512 to 32768 before the first value is loaded.
    cacheSizeSB = Spin("cacheSizeSB", 256, 16384);
    auto* cacheGroup = Group(QStringLiteral("Cache"), "cacheGrp");
    auto* cacheLayout = new QHBoxLayout(cacheGroup);
    cacheLayout->addWidget(new QLabel(QStringLiteral("Size:")));
    cacheLayout->addWidget(cacheSizeSB);
    cacheLayout->addWidget(new QLabel(QStringLiteral("MB")));
    cacheLayout->addStretch();

    // A limit of 0 is allowed for both lists, and a larger setting than 10 is cut to 10 when it is
    // loaded.
    numRecentFilesSB = Spin("numRecentFilesSB", 0, 10);
    numRecentProjectsSB = Spin("numRecentProjectsSB", 0, 10);
    auto* fileGroup = Group(QStringLiteral("File"), "fileGrp");
    auto* fileLayout = new QFormLayout(fileGroup);
    fileLayout->addRow(QStringLiteral("Recent Files:"), numRecentFilesSB);
    fileLayout->addRow(QStringLiteral("Recent Projects:"), numRecentProjectsSB);

    confirmCloseAlwaysRB = Radio(QStringLiteral("Always"), "confirmCloseAlwaysRB");
    confirmCloseSavedRB = Radio(QStringLiteral("Saved Project Changes"), "confirmCloseSavedRB");
    confirmCloseDisabledRB = Radio(QStringLiteral("Disabled"), "confirmCloseDisabledRB");
    // The shared group box is what makes the three buttons exclusive. Their order on screen is
    // free; the stored numbers come from the order in the control table.
    auto* confirmGroup = Group(QStringLiteral("Confirm Close"), "confirmCloseGrp");
    auto* confirmLayout = new QVBoxLayout(confirmGroup);
    confirmLayout->addLayout(Row({confirmCloseAlwaysRB, confirmCloseSavedRB, confirmCloseDisabledRB}));

    openMediaInNewPlayersCB = Check(QStringLiteral("Open media in new players"), "openMediaInNewPlayersCB");
    displayFrameNumberInTitleBarCB =
        Check(QStringLiteral("Display frame in title bar"), "displayFrameNumberInTitleBarCB");
    displayProjectInTitleBarCB = Check(QStringLiteral("Display project in title bar"), "displayProjectInTitleBarCB");
    displayTimelineInTitleBarCB =
        Check(QStringLiteral("Display timeline in title bar"), "displayTimelineInTitleBarCB");
    doubleClickTogglesPlaybackCB =
        Check(QStringLiteral("Double-click toggles playback"), "doubleClickTogglesPlaybackCB");
    resizeToFitCB = Check(QStringLiteral("Resize to fit video"), "resizeToFitCB");
    pausePlaybackOnSeekCB = Check(QStringLiteral("Pause playback on seek"), "pausePlaybackOnSeekCB");
    pausePlaybackOnScrubCB = Check(QStringLiteral("Pause playback on scrub"), "pausePlaybackOnScrubCB");
    endlessMouseScrubCB = Check(QStringLiteral("Endless mouse scrub"), "endlessMouseScrubCB");
    panZoomMouseControlsCB = Check(QStringLiteral("Pan/zoom mouse controls enabled"), "panZoomMouseControlsCB");
    hideAnnotationToolbarOnLaunchCB =
        Check(QStringLiteral("Hide annotation toolbar on launch"), "hideAnnotationToolbarOnLaunchCB");
    openNewTimelinesInViewerCB =
        Check(QStringLiteral("Automatically open new timelines in viewer"), "openNewTimelinesInViewerCB");
    highlightCurrentSourceCB =
        Check(QStringLiteral("Highlight current source in Timeline Panel"), "highlightCurrentSourceCB");
    playbackControlsSeekRangeStartEndCB =
        Check(QStringLiteral("Playback controls seek range start/end"), "playbackControlsSeekRangeStartEndCB");
    audioOutputOnBackwardsPlaybackCB =
        Check(QStringLiteral("Audio output on backwards playback"), "audioOutputOnBackwardsPlaybackCB");
    hideVolumeControlCB = Check(QStringLiteral("Minimize volume control (requires restart)"), "hideVolumeControlCB");

    auto* optionsGroup = Group(QStringLiteral("Options"), "OptionsGrp");
    auto* optionsLayout = new QVBoxLayout(optionsGroup);
    auto* grid = new QGridLayout;
    // The first grid row holds the two boxes that the dialog hides, so the visible options start
    // with the next one. Grid row 2 is left without widgets.
    grid->addWidget(openMediaInNewPlayersCB, 0, 0);
    grid->addWidget(displayFrameNumberInTitleBarCB, 0, 1);
    grid->addWidget(displayProjectInTitleBarCB, 1, 0);
    grid->addWidget(displayTimelineInTitleBarCB, 1, 1);
    grid->addWidget(doubleClickTogglesPlaybackCB, 3, 0);
    grid->addWidget(resizeToFitCB, 3, 1);
    grid->addWidget(pausePlaybackOnSeekCB, 4, 0);
    grid->addWidget(pausePlaybackOnScrubCB, 4, 1);
    grid->addWidget(endlessMouseScrubCB, 5, 0);
    optionsLayout->addLayout(grid);
    // These boxes go below the grid, one to a line, so their longer texts do not widen the grid's
    // columns.
    for (QCheckBox* box : {panZoomMouseControlsCB, hideAnnotationToolbarOnLaunchCB, openNewTimelinesInViewerCB,
                           highlightCurrentSourceCB, playbackControlsSeekRangeStartEndCB,
                           audioOutputOnBackwardsPlaybackCB, hideVolumeControlCB})
        optionsLayout->addWidget(box);

    return Page("generalPage", {tempGroup, cacheGroup, fileGroup, confirmGroup, optionsGroup});
}

// Builds the defaults that concern projects. The frame rate needs a spin box with decimals, which
// Spin() does not make, so its setup is repeated here by hand.
QWidget* PreferencesForm::ProjectPage()
{
    sourceRootDirLE = Named(new QLineEdit, "sourceRootDirLE");
    // A placeholder is only drawn while the field is empty; text() still returns an empty string,
    // and that is what gets stored.
    sourceRootDirLE->setPlaceholderText(QStringLiteral("{project_directory}"));
    sourceRootDirBrowseBtn = BrowseButton("sourceRootDirBrowseBtn");
    auto* rootGroup = Group(QStringLiteral("Source Root Directory"), "sourceRootDirGrp");
    auto* rootLayout = new QVBoxLayout(rootGroup);
    rootLayout->addLayout(PathRow(sourceRootDirLE, sourceRootDirBrowseBtn));

    imageSeqFrameRateSpinBox = Named(new QDoubleSpinBox, "imageSeqFrameRateSpinBox");
    imageSeqFrameRateSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    imageSeqFrameRateSpinBox->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Three decimals let rates such as 23.976 pass unchanged; the two decimals that Qt uses by
    // default would turn it into 23.98. The number is set before the range because the box rounds
    // its limits to it.
    imageSeqFrameRateSpinBox->setDecimals(3);
    // The dialog raises the upper limit to 120 before loading.
    imageSeqFrameRateSpinBox->setRange(1.0, 60.0);
    imageSeqFrameRateSpinBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* sequenceGroup = Group(QStringLiteral("Image Sequences"), "imageSeqGrp");
    auto* sequenceLayout = new QFormLayout(sequenceGroup);
    sequenceLayout->addRow(QStringLiteral("Frame Rate:"), imageSeqFrameRateSpinBox);

    // The dialog opens this range to -999999 on the lower side, so negative offsets below -1 can
    // be entered.
    timeControlFrameOffsetSB = Spin("timeControlFrameOffsetSB", -1, 999999);
    auto* numberingGroup = Group(QStringLiteral("Frame Numbering"), "groupBox_4");
    auto* numberingLayout = new QFormLayout(numberingGroup);
    numberingLayout->addRow(QStringLiteral("Time Control Offset:"), timeControlFrameOffsetSB);

    addDefaultTimelineCB = Check(QStringLiteral("Add default timeline to new project"), "addDefaultTimelineCB");
    alwaysActivateDefaultTimelineCB =
        Check(QStringLiteral("Set default timeline active in new project"), "alwaysActivateDefaultTimelineCB");
    restorePanZoomOnProjectLoadCB =
        Check(QStringLiteral("Restore pan/zoom on project load"), "restorePanZoomOnProjectLoadCB");
    restoreHoldAnnotationsOnProjectLoadCB =
        Check(QStringLiteral("Restore hold annotations on project load"), "restoreHoldAnnotationsOnProjectLoadCB");
    auto* optionsGroup = Group(QStringLiteral("Options"), "optionsGrp");
    // Column() installs its layout on the group, so its return value is not needed.
    Column(optionsGroup, {addDefaultTimelineCB, alwaysActivateDefaultTimelineCB, restorePanZoomOnProjectLoadCB,
                          restoreHoldAnnotationsOnProjectLoadCB});

    return Page("page_2", {rootGroup, sequenceGroup, numberingGroup, optionsGroup});
}

// Each smoothing value has a number box and a separate check box. Switching one off leaves its
// number in place, because the two are stored as separate settings.
QWidget* PreferencesForm::AnnotationPage()
{
    annotationTabletEraserCB = Check(QStringLiteral("Tablet eraser support"), "annotationTabletEraserCB");
    annotationDrawArrowTipToBaseCB = Check(QStringLiteral("Draw arrow tip to base"), "annotationDrawArrowTipToBaseCB");
    auto* optionsGroup = Group(QStringLiteral("Options"), "groupBox_6");
    Column(optionsGroup, {annotationTabletEraserCB, annotationDrawArrowTipToBaseCB});

    // The setting behind this box is a float, but only whole numbers from 1 to 100 can be entered;
    // the control table cuts off a fraction when loading.
    annotationMouseSmoothingSB = Spin("annotationMouseSmoothingSB", 1, 100);
    // The box has a fixed size policy, so this minimum is what widens it when its size hint is
    // below 60 pixels. The three boxes share the value, which lines up the check boxes beside
    // them.
    annotationMouseSmoothingSB->setMinimumWidth(60);
    annotationMouseSmoothingCB = Check(QStringLiteral("Enabled"), "annotationMouseSmoothingCB");
    annotationTabletSmoothingSB = Spin("annotationTabletSmoothingSB", 1, 100);
    annotationTabletSmoothingSB->setMinimumWidth(60);
    annotationTabletSmoothingCB = Check(QStringLiteral("Enabled"), "annotationTabletSmoothingCB");
    annotationIdleCatchupSB = Spin("annotationIdleCatchupSB", 50, 250);
    annotationIdleCatchupSB->setMinimumWidth(60);
    annotationIdleCatchupCB = Check(QStringLiteral("Enabled"), "annotationIdleCatchupCB");
    auto* smoothingGroup = Group(QStringLiteral("Smoothing"), "smoothingGrp");
    auto* smoothingLayout = new QFormLayout(smoothingGroup);
    // The temporary layout from Row() is handed to the form layout, which takes ownership and
    // gives the widgets their parent.
    smoothingLayout->addRow(QStringLiteral("Mouse (%): "), Row({annotationMouseSmoothingSB, annotationMouseSmoothingCB}));
    smoothingLayout->addRow(QStringLiteral("Tablet (%):"), Row({annotationTabletSmoothingSB, annotationTabletSmoothingCB}));
    smoothingLayout->addRow(QStringLiteral("Idle Catch-up (ms):"), Row({annotationIdleCatchupSB, annotationIdleCatchupCB}));

    // Has no text of its own, since the label of its form row describes it.
    annotationUseTextEditCB = Named(new QCheckBox, "annotationUseTextEditCB");
    // Shown in percent but stored as a fraction, so 10 to 100 here means 0.1 to 1.0 in the
    // setting. The height may go down to 5; a stored 0.02 would load as 5 and be saved as 0.05.
    annotationTextEditWidthSB = Spin("annotationTextEditWidthSB", 10, 100);
    annotationTextEditHeightSB = Spin("annotationTextEditHeightSB", 5, 100);
    auto* textGroup = Group(QStringLiteral("Text Tool"), "groupBox_2");
    auto* textLayout = new QFormLayout(textGroup);
    textLayout->addRow(QStringLiteral("Enable Text Dialog:"), annotationUseTextEditCB);
    textLayout->addRow(QStringLiteral("Text Dialog Size (%):"),
                       Row({annotationTextEditWidthSB, new QLabel(QStringLiteral("x")), annotationTextEditHeightSB}));

    return Page("page", {optionsGroup, smoothingGroup, textGroup});
}

// The controls for the output format are only created here. The dialog fills both combos and
// decides which parts of the format row are visible for the chosen format.
QWidget* PreferencesForm::ExportPage()
{
    ffmpegPathLE = Named(new QLineEdit, "ffmpegPathLE");
    ffmpegPathBtn = BrowseButton("ffmpegPathBtn");
    // Created for both cases; the dialog shows it only while the environment supplies the path.
    ffmpegPathOverrideLabel = Named(
        new QLabel(QStringLiteral("** Path set using environment variable: LMVS2_FFMPEG_OVERRIDE_PATH **")),
        "ffmpegPathOverrideLabel");
    // Wrapping lets the long text break into lines. Without it the label would raise the least
    // width of this page, and with it the width of the whole page area.
    ffmpegPathOverrideLabel->setWordWrap(true);
    auto* ffmpegGroup = Group(QStringLiteral("FFmpeg Path"), "ffmpegGrp");
    auto* ffmpegLayout = new QVBoxLayout(ffmpegGroup);
    ffmpegLayout->addLayout(PathRow(ffmpegPathLE, ffmpegPathBtn));
    ffmpegLayout->addWidget(ffmpegPathOverrideLabel);

    exportOutputDirLE = Named(new QLineEdit, "exportOutputDirLE");
    exportOutputDirBtn = BrowseButton("exportOutputDirBtn");
    // Both combos stay empty here. The container formats must be added before settings are loaded,
    // because loading looks for the saved text among the items.
    exportContainerCmb = Named(new QComboBox, "exportContainerCmb");
    exportVideoCodecCmb = Named(new QComboBox, "exportVideoCodecCmb");
    exportCodecSettingsBtn = Named(new QPushButton(QStringLiteral("Settings...")), "exportCodecSettingsBtn");
    exportCodecSettingsBtn->setFocusPolicy(Qt::NoFocus);
    auto* outputGroup = Group(QStringLiteral("Output"), "exportDefaultsGrp");
    auto* outputLayout = new QFormLayout(outputGroup);
    outputLayout->addRow(QStringLiteral("Directory:"), PathRow(exportOutputDirLE, exportOutputDirBtn));
    // The dialog can hide the codec combo and the button without moving the format combo, since
    // the stretch at the end of the row absorbs the freed space.
    outputLayout->addRow(QStringLiteral("Format"),
                         Row({exportContainerCmb, exportVideoCodecCmb, exportCodecSettingsBtn}));

    // A saved width or height outside 240 to 4096 is moved to the nearer limit when loaded, and OK
    // then keeps that limit.
    exportDimensionsWidthSB = Spin("exportDimensionsWidthSB", 240, 4096);
    exportDimensionsHeightSB = Spin("exportDimensionsHeightSB", 240, 4096);
    exportTimelineRB = Radio(QStringLiteral("Timeline Sources"), "exportTimelineRB");
    exportViewerRB = Radio(QStringLiteral("Viewer Capture"), "exportViewerRB");
    exportIgnoreRangeCB = Check(QStringLiteral("Ignore Range"), "exportIgnoreRangeCB");
    exportExcludeAudioCB = Check(QStringLiteral("Exclude Audio"), "exportExcludeAudioCB");
    exportExcludeAnnotationsCB = Check(QStringLiteral("Exclude Annotations"), "exportExcludeAnnotationsCB");
    exportForceOverwriteCB = Check(QStringLiteral("Force Overwrite"), "exportForceOverwriteCB");
    auto* optionsGroup = Group(QStringLiteral("Options"), "groupBox_3");
    auto* optionsLayout = new QFormLayout(optionsGroup);
    optionsLayout->addRow(QStringLiteral("Resolution:"),
                          Row({exportDimensionsWidthSB, new QLabel(QStringLiteral("x")), exportDimensionsHeightSB}));
    // The two radio buttons become siblings in the options group, which has no other radio
    // buttons, so they form one choice.
    optionsLayout->addRow(QStringLiteral("Video Input:"), Row({exportTimelineRB, exportViewerRB}));
    auto* grid = new QGridLayout;
    grid->addWidget(exportIgnoreRangeCB, 0, 0);
    grid->addWidget(exportExcludeAudioCB, 0, 1);
    grid->addWidget(exportExcludeAnnotationsCB, 1, 0);
    grid->addWidget(exportForceOverwriteCB, 1, 1);
    // A layout added without a label spans both columns of the form.
    optionsLayout->addRow(grid);

    return Page("exportPage", {ffmpegGroup, outputGroup, optionsGroup});
}

QWidget* PreferencesForm::NetworkPage()
{
    // Covers the whole range of TCP port numbers, which is also the range of a uint16_t, so
    // storing cannot overflow such a setting.
    portSB = Spin("portSB", 0, 65535);
    // Only a first value: loading the settings replaces it when the window is shown.
    portSB->setValue(17171);
    portEnabledRB = Radio(QStringLiteral("Enabled"), "portEnabledRB");
    portDisabledRB = Radio(QStringLiteral("Disabled"), "portDisabledRB");
    auto* apiGroup = Group(QStringLiteral("Client API (restart required)"), "configurationGrp");
    auto* apiLayout = new QFormLayout(apiGroup);
    // The enabled button is shown first, although it stands for 1 and the disabled one for 0 in
    // the control table.
    apiLayout->addRow(QStringLiteral("Port:"), Row({portSB, portEnabledRB, portDisabledRB}));

    mayaCmdPortSB = Spin("mayaCmdPortSB", 0, 65535);
    // The timeout is entered in milliseconds, so the upper limit of 65535 is a little over 65
    // seconds.
    mayaSyncTimeoutSB = Spin("mayaSyncTimeoutSB", 0, 65535);
    auto* mayaGroup = Group(QStringLiteral("Maya Tools"), "mayaToolsGrp");
    auto* mayaLayout = new QFormLayout(mayaGroup);
    mayaLayout->addRow(QStringLiteral("CommandPort:"), mayaCmdPortSB);
    mayaLayout->addRow(QStringLiteral("Timeout (ms):"), mayaSyncTimeoutSB);

    return Page("networkPage", {apiGroup, mayaGroup});
}

// Builds five groups, from scrub speeds to start-up options. Some titles tell the user that a
// restart is required; the controls themselves are loaded and stored like those of the other
// pages.
QWidget* PreferencesForm::AdvancedPage()
{
    // The last argument keeps these numbers left-aligned. The dialog later raises the upper limit
    // of the three boxes from 100 to 200.
    scrubSpeedNormalSB = Spin("scrubSpeedNormalSB", 1, 100, false);
    scrubSpeedAltSB = Spin("scrubSpeedAltSB", 1, 100, false);
    scrubSpeedShiftSB = Spin("scrubSpeedShiftSB", 1, 100, false);
    auto* scrubGroup = Group(QStringLiteral("Viewer Scrub Speed (pixels per frame)"), "groupBox_5");
    auto* scrubLayout = new QHBoxLayout(scrubGroup);
    // The pairs copy the member pointers, so the three boxes must be created before the loop. Each
    // label goes directly in front of its box.
    for (auto [label, box] : {std::pair{"No Modifiers", scrubSpeedNormalSB}, std::pair{"Alt Modifier", scrubSpeedAltSB},
                              std::pair{"Shift Modifier", scrubSpeedShiftSB}}) {
        scrubLayout->addWidget(new QLabel(QLatin1String(label)));
        scrubLayout->addWidget(box);
    }
    scrubLayout->addStretch();

    // The range keeps the count between 2 and 32. The default in the label is plain text and does
    // not set the box.
    imageSeqThreadCountSB = Spin("imageSeqThreadCountSB", 2, 32);
    auto* threadGroup =
        Group(QStringLiteral("Image Sequence Thread Count (requires restart)"), "imageSeqThreadCountGroup");
    auto* threadLayout = new QVBoxLayout(threadGroup);
    threadLayout->addLayout(Row({imageSeqThreadCountSB, new QLabel(QStringLiteral("(default: 4)"))}));

    // In the control table these buttons stand for 0, 1 and 2 in this order, and the first is the
    // fallback for an unknown value.
    audioScrubAllRB = Radio(QStringLiteral("All"), "audioScrubAllRB");
    audioScrubViewerRB = Radio(QStringLiteral("Viewer Scrub/Frame Step"), "audioScrubViewerRB");
    audioScrubTimeControlRB = Radio(QStringLiteral("Time Control Scrub"), "audioScrubTimeControlRB");
    auto* audioScrubGroup = Group(QStringLiteral("Audio on Scrub"), "audioScrubGrp");
    auto* audioScrubLayout = new QVBoxLayout(audioScrubGroup);
    audioScrubLayout->addLayout(Row({audioScrubAllRB, audioScrubViewerRB, audioScrubTimeControlRB}));

    audioOutputBufferSizeSB = Spin("audioOutputBufferSizeSB", 10000, 100000);
    auto* bufferGroup = Group(QStringLiteral("Audio Output Buffer Size (requires restart)"), "audioOutputBufffeGrp");
    auto* bufferLayout = new QVBoxLayout(bufferGroup);
    bufferLayout->addLayout(Row({audioOutputBufferSizeSB, new QLabel(QStringLiteral("(default: 10000)"))}));

    projectUndoRedoCB = Check(QStringLiteral("Project Undo/Redo"), "projectUndoRedoCB");
    showMenuBarOnLaunchCB = Check(QStringLiteral("Show menu bar on launch"), "showMenuBarOnLaunchCB");
    // The meaning is reversed in the setting: checking this box stores false for hardware
    // rendering.
    softwareRendererCB = Check(QStringLiteral("Software renderer (experimental)"), "softwareRendererCB");
    auto* optionsGroup = Group(QStringLiteral("Options (requires restat)"), "groupBox");
    Column(optionsGroup, {projectUndoRedoCB, showMenuBarOnLaunchCB, softwareRendererCB});

    return Page("advancedPage", {scrubGroup, threadGroup, audioScrubGroup, bufferGroup, optionsGroup});
}

// Must run once, before any member is used: the dialog's constructor and the control table read
// the pointers that it fills. The dialog passed in must have no layout yet, because one is
// installed at the end.
void PreferencesForm::Setup(QWidget* dialog)
{
    dialog->setObjectName(QStringLiteral("PreferencesDialog"));
    dialog->setWindowTitle(QStringLiteral("Preferences"));
    dialog->resize(638, 739);
    dialog->setMaximumSize(2000, 2000);

    menuListWdg = Named(new QListWidget, "menuListWdg");
    // The cap leaves extra width to the pages when the window grows.
    menuListWdg->setMaximumWidth(120);
    preferencesStackedWdg = Named(new QStackedWidget, "preferencesStackedWdg");
    // The dialog takes this minimum into account when it sets the width of the scroll area, so the
    // page area does not get narrower than 500 pixels even if the pages need less.
    preferencesStackedWdg->setMinimumWidth(500);

    keyboardPage = new KeyBindingEditorPage;
    // Building this array calls the page builders, which fill the form's members. Its order is the
    // order of the page list as well as of the stack.
    const std::pair<const char*, QWidget*> pages[] = {
        {"General", GeneralPage()},       {"Project", ProjectPage()}, {"Keyboard", keyboardPage},
        {"Annotation", AnnotationPage()}, {"Export", ExportPage()},   {"Network", NetworkPage()},
        {"Advanced", AdvancedPage()},
    };
    // The name and the page are added in the same step, so row n of the list belongs to page n of
    // the stack. The dialog relies on that when it turns a selected row into a page.
    for (const auto& [name, page] : pages) {
        menuListWdg->addItem(QLatin1String(name));
        preferencesStackedWdg->addWidget(page);
    }
    // Wide enough for every page name, however far the dialog is shrunk.
    menuListWdg->setMinimumWidth(std::min(120, menuListWdg->sizeHintForColumn(0) + 2 * menuListWdg->frameWidth()));
    // And high enough for all of them, however low the dialog.
    menuListWdg->setMinimumHeight(menuListWdg->count() * menuListWdg->sizeHintForRow(0) + 2 * menuListWdg->frameWidth());

    okButton = Named(new QPushButton(QStringLiteral("OK")), "okButton");
    cancelButton = Named(new QPushButton(QStringLiteral("Cancel")), "cancelButton");
    for (QPushButton* button : {okButton, cancelButton}) {
        // QDialog can pick a push button to press when Enter is hit. With both flags off it picks
        // neither of these, so Enter in an edit field does not store the settings or close the
        // window.
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    // The shown page scrolls when the dialog is lower than it (a large font
    // on a small window); pages never scroll sideways.
    pageScrollArea = Named(new QScrollArea, "pageScrollArea");
    // The stack is resized with the scroll area, so pages fill the width and height available.
    // Scrolling starts once the area is lower than the least height of the stack.
    pageScrollArea->setWidgetResizable(true);
    pageScrollArea->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, content that is too wide would be cut off, which is why the dialog
    // keeps the area at least as wide as the pages need.
    pageScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area becomes the parent of the stack and deletes it.
    pageScrollArea->setWidget(preferencesStackedWdg);

    auto* layout = new QVBoxLayout(dialog);
    auto* body = new QHBoxLayout;
    body->addWidget(menuListWdg);
    body->addWidget(pageScrollArea);
    // FitWithin() in the dialog adds up exactly this arrangement: the body, one spacing and the
    // button row between the margins. Another row here needs a matching term there.
    layout->addLayout(body);
    auto* buttons = new QHBoxLayout;
    // The leading stretch pushes both buttons to the right edge.
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
}
