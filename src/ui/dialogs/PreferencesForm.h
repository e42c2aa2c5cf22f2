/*
 * Holds one pointer for each control of a settings window, so that other code can read and fill
 * the controls directly. Setup() is the entry point, and the private page functions each hand back
 * a QWidget. Until the controls are built the pointers are null, so Setup() has to come before the
 * first use of a member. The pointers are plain copies of addresses: copying the struct copies no
 * widget, and they dangle once the dialog that owns the widgets is destroyed.
 */
#pragma once

// Pointers need no more than these declarations, so including this header pulls in no widget
// headers. Code that calls into a control must include that control's own header.
class KeyBindingEditorPage;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QScrollArea;
class QStackedWidget;
class QWidget;

// The controls of the preferences window, built in code: the page list, the
// seven stacked pages and the OK/Cancel row. Every control carries the object
// name the rest of the program and the tests find it by. Setup() lays the
// form out on the dialog, which owns every widget through Qt parentage.
//
// GUI thread only.
struct PreferencesForm
{
    void Setup(QWidget* dialog);

    QListWidget* menuListWdg = nullptr;
    // A stacked widget shows one page at a time. Controls on the hidden pages still exist and keep
    // their values, so all pages can be read whichever is in front.
    QStackedWidget* preferencesStackedWdg = nullptr;
    QScrollArea* pageScrollArea = nullptr; // holds the pages; scrolls them in a low dialog
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;

    // General
    QLineEdit* tempDirLE = nullptr;
    QPushButton* tempDirBtn = nullptr;
    // A QSpinBox starts with the range 0 to 99, and setValue() clamps without a word: 500 set
    // before the range is widened becomes 99. Set the range first, then the value.
    QSpinBox* cacheSizeSB = nullptr;
    QSpinBox* numRecentFilesSB = nullptr;
    QSpinBox* numRecentProjectsSB = nullptr;
    // Radio buttons with the same parent exclude each other by default in Qt. A second choice
    // placed beside these three needs its own container or button group, or picking in one would
    // clear the other.
    QRadioButton* confirmCloseAlwaysRB = nullptr;
    QRadioButton* confirmCloseSavedRB = nullptr;
    QRadioButton* confirmCloseDisabledRB = nullptr;
    QCheckBox* openMediaInNewPlayersCB = nullptr;
    QCheckBox* displayFrameNumberInTitleBarCB = nullptr;
    QCheckBox* displayProjectInTitleBarCB = nullptr;
    QCheckBox* displayTimelineInTitleBarCB = nullptr;
    QCheckBox* doubleClickTogglesPlaybackCB = nullptr;
    QCheckBox* resizeToFitCB = nullptr;
    QCheckBox* pausePlaybackOnSeekCB = nullptr;
    QCheckBox* pausePlaybackOnScrubCB = nullptr;
    QCheckBox* endlessMouseScrubCB = nullptr;
    QCheckBox* panZoomMouseControlsCB = nullptr;
    QCheckBox* hideAnnotationToolbarOnLaunchCB = nullptr;
    QCheckBox* openNewTimelinesInViewerCB = nullptr;
    QCheckBox* highlightCurrentSourceCB = nullptr;
    QCheckBox* playbackControlsSeekRangeStartEndCB = nullptr;
    QCheckBox* audioOutputOnBackwardsPlaybackCB = nullptr;
    QCheckBox* hideVolumeControlCB = nullptr;

    // Project
    QLineEdit* sourceRootDirLE = nullptr;
    QPushButton* sourceRootDirBrowseBtn = nullptr;
    // A double, unlike the other number fields, so a fractional rate such as 23.976 can be
    // entered.
    QDoubleSpinBox* imageSeqFrameRateSpinBox = nullptr;
    QSpinBox* timeControlFrameOffsetSB = nullptr;
    QCheckBox* addDefaultTimelineCB = nullptr;
    QCheckBox* alwaysActivateDefaultTimelineCB = nullptr;
    QCheckBox* restorePanZoomOnProjectLoadCB = nullptr;
    QCheckBox* restoreHoldAnnotationsOnProjectLoadCB = nullptr;

    // Keyboard
    KeyBindingEditorPage* keyboardPage = nullptr;

    // Annotation
    QCheckBox* annotationTabletEraserCB = nullptr;
    QCheckBox* annotationDrawArrowTipToBaseCB = nullptr;
    QSpinBox* annotationMouseSmoothingSB = nullptr;
    QCheckBox* annotationMouseSmoothingCB = nullptr;
    QSpinBox* annotationTabletSmoothingSB = nullptr;
    QCheckBox* annotationTabletSmoothingCB = nullptr;
    QSpinBox* annotationIdleCatchupSB = nullptr;
    QCheckBox* annotationIdleCatchupCB = nullptr;
    QCheckBox* annotationUseTextEditCB = nullptr;
    QSpinBox* annotationTextEditWidthSB = nullptr;
    QSpinBox* annotationTextEditHeightSB = nullptr;

    // Export
    QLineEdit* ffmpegPathLE = nullptr;
    QPushButton* ffmpegPathBtn = nullptr;
    // The one label kept as a member, so its text or visibility can be changed after the page is
    // built.
    QLabel* ffmpegPathOverrideLabel = nullptr;
    QLineEdit* exportOutputDirLE = nullptr;
    QPushButton* exportOutputDirBtn = nullptr;
    QComboBox* exportContainerCmb = nullptr;
    QComboBox* exportVideoCodecCmb = nullptr;
    QPushButton* exportCodecSettingsBtn = nullptr;
    QSpinBox* exportDimensionsWidthSB = nullptr;
    QSpinBox* exportDimensionsHeightSB = nullptr;
    QRadioButton* exportTimelineRB = nullptr;
    QRadioButton* exportViewerRB = nullptr;
    QCheckBox* exportIgnoreRangeCB = nullptr;
    QCheckBox* exportExcludeAudioCB = nullptr;
    QCheckBox* exportExcludeAnnotationsCB = nullptr;
    QCheckBox* exportForceOverwriteCB = nullptr;

    // Network
    QSpinBox* portSB = nullptr;
    QRadioButton* portEnabledRB = nullptr;
    QRadioButton* portDisabledRB = nullptr;
    QSpinBox* mayaCmdPortSB = nullptr;
    QSpinBox* mayaSyncTimeoutSB = nullptr;

    // Advanced
    QSpinBox* scrubSpeedNormalSB = nullptr;
    QSpinBox* scrubSpeedAltSB = nullptr;
    QSpinBox* scrubSpeedShiftSB = nullptr;
    QSpinBox* imageSeqThreadCountSB = nullptr;
    QRadioButton* audioScrubAllRB = nullptr;
    QRadioButton* audioScrubViewerRB = nullptr;
    QRadioButton* audioScrubTimeControlRB = nullptr;
    QSpinBox* audioOutputBufferSizeSB = nullptr;
    QCheckBox* projectUndoRedoCB = nullptr;
    QCheckBox* showMenuBarOnLaunchCB = nullptr;
    QCheckBox* softwareRendererCB = nullptr;

private:
    // Six functions serve seven pages, because the keyboard page is a class of its own, held in
    // keyboardPage.
    QWidget* GeneralPage();
    QWidget* ProjectPage();
    QWidget* AnnotationPage();
    QWidget* ExportPage();
    QWidget* NetworkPage();
    QWidget* AdvancedPage();
};
