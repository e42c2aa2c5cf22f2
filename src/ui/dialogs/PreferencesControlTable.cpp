/*
 * Moves values between the preference controls and the settings variables behind them. Rows()
 * builds the table of pairs, and Load() and Store() switch on a row's conversion to pick the
 * widget class and the helper that reads or writes the variable. Numbers and booleans travel as
 * double, while strings are reached by reference. The conversion of a row must therefore fit both
 * the type of its variable and the class of its control. Storing changes the variables in memory
 * at once; saving them to the settings file is left to the caller.
 */
#include "ui/dialogs/PreferencesControlTable.h"

#include "app/AppPaths.h"
#include "app/Settings.h"
#include "ui/dialogs/PreferencesForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <cmath>

namespace preferencestable {
namespace {

using settingstable::Overloaded;
using settingstable::ValueRef;

// The typed lambdas win overload resolution over the generic one, which only catches pointer types
// without a numeric meaning, such as QString*. Reaching it means that a row has a numeric
// conversion on a non-numeric setting. A double holds every int, uint16_t and float exactly, so
// the detour loses nothing.
double NumberOf(const ValueRef& ref)
{
    return std::visit(Overloaded{
                          [](bool* v) { return *v ? 1.0 : 0.0; },
                          [](int* v) { return double(*v); },
                          [](uint16_t* v) { return double(*v); },
                          [](float* v) { return double(*v); },
                          [](double* v) { return *v; },
                          [](std::atomic<bool>* v) { return v->load() ? 1.0 : 0.0; },
                          [](std::atomic<int>* v) { return double(v->load()); },
                          [](auto*) -> double { Q_UNREACHABLE(); return 0.0; },
                      },
                      ref);
}

// Counterpart of NumberOf(). The integer casts drop a fraction and do not check the range, so the
// caller must pass a value that fits: the port boxes, for example, stop at 65535, the largest
// uint16_t.
void SetNumber(const ValueRef& ref, double value)
{
    std::visit(Overloaded{
                   [&](bool* v) { *v = value != 0; },
                   [&](int* v) { *v = int(value); },
                   [&](uint16_t* v) { *v = uint16_t(value); },
                   [&](float* v) { *v = float(value); },
                   [&](double* v) { *v = value; },
                   [&](std::atomic<bool>* v) { *v = value != 0; },
                   [&](std::atomic<int>* v) { *v = int(value); },
                   [](auto*) { Q_UNREACHABLE(); },
               },
               ref);
}

// Returns the setting itself, so assigning to the result changes it. std::get throws
// std::bad_variant_access when the row holds another type.
QString& TextOf(const ValueRef& ref)
{
    return *std::get<QString*>(ref);
}

// W may be a base class of the control: QAbstractButton serves check boxes and radio buttons
// alike. The assertion catches a row whose conversion does not suit its control in debug builds.
template <class W> W* As(const ControlRow& row)
{
    auto* widget = qobject_cast<W*>(row.control);
    Q_ASSERT(widget);
    return widget;
}

// A button's position in the list is the number it stands for, so reordering the list changes the
// meaning of saved settings. The fallback must be a valid position in the list.
ControlRow Choice(const ValueRef& value, QList<QAbstractButton*> buttons, int fallback)
{
    return {nullptr, value, Conversion::Choice, std::move(buttons), fallback};
}

} // namespace

// Copies the widget pointers out of the form, so the form must have been set up before this is
// called, and its widgets must outlive the rows.
std::vector<ControlRow> Rows(const PreferencesForm& ui)
{
    using C = Conversion;
    namespace s = settings;
    // Choice lists follow the stored values, not the screen: portDisabledRB comes first because 0
    // means disabled, although the form shows it after portEnabledRB. For confirmOnClose, 0 is
    // always, 1 is saved project changes and 2 is disabled, with 1 as the fallback.
    return {
        // General
        {ui.tempDirLE, &s::tempDirPath, C::TempDir},
        {ui.cacheSizeSB, &s::cacheSize, C::Int},
        {ui.numRecentFilesSB, &s::numRecentFiles, C::Int},
        {ui.numRecentProjectsSB, &s::numRecentProjects, C::Int},
        Choice(&s::confirmOnClose, {ui.confirmCloseAlwaysRB, ui.confirmCloseSavedRB, ui.confirmCloseDisabledRB}, 1),
        // The two hidden boxes are loaded and stored like the others, so OK
        // writes back what was loaded.
        {ui.openMediaInNewPlayersCB, &s::openMediaInNewPlayers, C::Bool},
        {ui.displayFrameNumberInTitleBarCB, &s::displayFrameNumberInTitleBar, C::Bool},
        {ui.displayProjectInTitleBarCB, &s::displayProjectInTitleBar, C::Bool},
        {ui.displayTimelineInTitleBarCB, &s::displayTimelineInTitleBar, C::Bool},
        {ui.doubleClickTogglesPlaybackCB, &s::doubleClickTogglesPlayback, C::Bool},
        {ui.resizeToFitCB, &s::resizeToFit, C::Bool},
        {ui.pausePlaybackOnSeekCB, &s::pausePlaybackOnSeek, C::Bool},
        {ui.pausePlaybackOnScrubCB, &s::pausePlaybackOnScrub, C::Bool},
        {ui.endlessMouseScrubCB, &s::endlessMouseScrub, C::Bool},
        {ui.panZoomMouseControlsCB, &s::panZoomMouseControls, C::Bool},
        {ui.hideAnnotationToolbarOnLaunchCB, &s::hideAnnotationToolbarOnLaunch, C::Bool},
        {ui.openNewTimelinesInViewerCB, &s::openNewTimelinesInViewer, C::Bool},
        {ui.highlightCurrentSourceCB, &s::highlightCurrentSourceInTimelinePanel, C::Bool},
        {ui.playbackControlsSeekRangeStartEndCB, &s::playbackControlsSeekRangeStartEnd, C::Bool},
        {ui.audioOutputOnBackwardsPlaybackCB, &s::audioOnBackwardsPlayback, C::Bool},
        {ui.hideVolumeControlCB, &s::hideVolumeControl, C::Bool},

        // Project
        {ui.sourceRootDirLE, &s::defaultSourceRootDirPath, C::Text},
        {ui.imageSeqFrameRateSpinBox, &s::defaultImageSequenceFrameRate, C::Double},
        {ui.timeControlFrameOffsetSB, &s::defaultTimeControlFrameOffset, C::Int},
        {ui.addDefaultTimelineCB, &s::addDefaultTimeline, C::Bool},
        {ui.alwaysActivateDefaultTimelineCB, &s::activateDefaultTimeline, C::Bool},
        {ui.restorePanZoomOnProjectLoadCB, &s::restorePanZoomOnProjectLoad, C::Bool},
        {ui.restoreHoldAnnotationsOnProjectLoadCB, &s::restoreHoldAnnotationsOnProjectLoad, C::Bool},

        // Annotation
        {ui.annotationTabletEraserCB, &s::annotationTabletEraser, C::Bool},
        {ui.annotationDrawArrowTipToBaseCB, &s::annotationDrawArrowTipToBase, C::Bool},
        {ui.annotationMouseSmoothingSB, &s::annotationMouseSmoothingFactor, C::TruncatedFloat},
        {ui.annotationMouseSmoothingCB, &s::annotationMouseSmoothing, C::Bool},
        {ui.annotationTabletSmoothingSB, &s::annotationTabletSmoothingFactor, C::TruncatedFloat},
        {ui.annotationTabletSmoothingCB, &s::annotationTabletSmoothing, C::Bool},
        {ui.annotationIdleCatchupSB, &s::annotationIdleCatchupDuration, C::Int},
        {ui.annotationIdleCatchupCB, &s::annotationIdleCatchup, C::Bool},
        {ui.annotationUseTextEditCB, &s::showAnnotationTextBox, C::Bool},
        {ui.annotationTextEditWidthSB, &s::annotationTextBoxWidthScaler, C::Percent},
        {ui.annotationTextEditHeightSB, &s::annotationTextBoxHeightScaler, C::Percent},

        // Export. The ffmpeg field is stored even while the environment
        // fixes the path (it is then disabled).
        {ui.ffmpegPathLE, &s::ffmpegExePath, C::Text},
        {ui.exportOutputDirLE, &s::exportDirPath, C::Text},
        {ui.exportContainerCmb, &s::exportFileFormat, C::ComboText},
        {ui.exportDimensionsWidthSB, &s::exportGlobalWidth, C::Int},
        {ui.exportDimensionsHeightSB, &s::exportGlobalHeight, C::Int},
        Choice(&s::exportViewer, {ui.exportTimelineRB, ui.exportViewerRB}, 0),
        {ui.exportIgnoreRangeCB, &s::exportIgnoreRange, C::Bool},
        {ui.exportExcludeAudioCB, &s::exportExcludeAudio, C::Bool},
        // True means annotations are left out of exports.
        {ui.exportExcludeAnnotationsCB, &s::exportAnnotations, C::Bool},
        {ui.exportForceOverwriteCB, &s::exportForceOverwrite, C::Flag},

        // Network
        {ui.portSB, &s::clientApiPort, C::Int},
        Choice(&s::clientApiPortEnabled, {ui.portDisabledRB, ui.portEnabledRB}, 0),
        {ui.mayaCmdPortSB, &s::mayaCommandPort, C::Int},
        {ui.mayaSyncTimeoutSB, &s::mayaSyncTimeout, C::Int},

        // Advanced. The thread count has no key: it lasts until the program ends.
        {ui.scrubSpeedNormalSB, &s::scrubFrameInterval, C::Int},
        {ui.scrubSpeedAltSB, &s::scrubFrameIntervalAlt, C::Int},
        {ui.scrubSpeedShiftSB, &s::scrubFrameIntervalShift, C::Int},
        {ui.imageSeqThreadCountSB, &s::imageSequenceThreadCount, C::Int},
        Choice(&s::audioOnScrubType, {ui.audioScrubAllRB, ui.audioScrubViewerRB, ui.audioScrubTimeControlRB}, 0),
        {ui.audioOutputBufferSizeSB, &s::audioOutputBufferSize, C::Int},
        {ui.projectUndoRedoCB, &s::projectUndoEnabled, C::Bool},
        {ui.showMenuBarOnLaunchCB, &s::showMenuBarOnLaunch, C::Bool},
        {ui.softwareRendererCB, &s::hardwareRenderingEnabled, C::InvertedBool},
    };
}

void Load(const ControlRow& row)
{
    const ValueRef& v = row.value;
    switch (row.conversion) {
    case Conversion::Bool:
    case Conversion::Flag:
        // A Flag that holds 2 also turns the button on, and the next Store() brings it down to 1.
        As<QAbstractButton>(row)->setChecked(NumberOf(v) != 0);
        break;
    case Conversion::InvertedBool:
        // The software renderer box is on when hardwareRenderingEnabled is false.
        As<QAbstractButton>(row)->setChecked(NumberOf(v) == 0);
        break;
    case Conversion::Int:
        // The range of the box must be final by now. With a range of 0 to 10, a setting of 25
        // shows as 10, and Store() then writes 10.
        As<QSpinBox>(row)->setValue(int(NumberOf(v)));
        break;
    case Conversion::Double:
        // The box rounds to its number of decimals, so with three decimals 23.97602 shows as
        // 23.976 and is stored that way.
        As<QDoubleSpinBox>(row)->setValue(NumberOf(v));
        break;
    case Conversion::TruncatedFloat:
        // A factor of 49.7 shows as 49, and OK then stores 49.
        As<QSpinBox>(row)->setValue(int(std::trunc(NumberOf(v))));
        break;
    case Conversion::Percent:
        // Rounded: 0.53 is 52.99... in single precision, and truncating it
        // would lose a percent at every OK.
        As<QSpinBox>(row)->setValue(int(std::lround(NumberOf(v) * 100.0)));
        break;
    case Conversion::Text:
        As<QLineEdit>(row)->setText(TextOf(v));
        break;
    case Conversion::TempDir:
        As<QLineEdit>(row)->setText(TextOf(v));
        As<QLineEdit>(row)->setPlaceholderText(GetDefaultTempDirPath());
        break;
    case Conversion::ComboText: {
        auto* combo = As<QComboBox>(row);
        // The combo must have its items before loading. A text that is not among them leaves the
        // current item selected, and Store() then replaces the setting with that item's text.
        const int index = combo->findText(TextOf(v), Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            combo->setCurrentIndex(index);
        break;
    }
    case Conversion::Choice: {
        const double value = NumberOf(v);
        // Accepts whole numbers that have a button. With three buttons, 2 passes, while 3, -1 and
        // 1.5 go to the fallback.
        const bool known = value >= 0 && value < row.choices.size() && value == std::trunc(value);
        // Checking one radio button releases the others because they share a parent widget, so
        // they need no explicit reset.
        row.choices.at(known ? int(value) : row.fallback)->setChecked(true);
        break;
    }
    }
}

void Store(const ControlRow& row)
{
    const ValueRef& v = row.value;
    switch (row.conversion) {
    case Conversion::Bool:
    case Conversion::Flag:
        SetNumber(v, As<QAbstractButton>(row)->isChecked() ? 1 : 0);
        break;
    case Conversion::InvertedBool:
        SetNumber(v, As<QAbstractButton>(row)->isChecked() ? 0 : 1);
        break;
    case Conversion::Int:
    // Both kinds read a whole number from the box; SetNumber() turns it into the type of the
    // variable.
    case Conversion::TruncatedFloat:
        SetNumber(v, As<QSpinBox>(row)->value());
        break;
    case Conversion::Double:
        SetNumber(v, As<QDoubleSpinBox>(row)->value());
        break;
    case Conversion::Percent:
        // Undoes the rounding of Load(): 53 becomes the float nearest to 0.53, and the next load
        // multiplies and rounds it back to 53. Widening to double for SetNumber() is exact.
        SetNumber(v, double(float(As<QSpinBox>(row)->value()) / 100.0f));
        break;
    case Conversion::Text:
        TextOf(v) = As<QLineEdit>(row)->text();
        break;
    case Conversion::TempDir:
        // Goes through the setter instead of assigning to the row's variable, which is used here
        // for loading only.
        SetTempDirPath(As<QLineEdit>(row)->text());
        break;
    case Conversion::ComboText:
        TextOf(v) = As<QComboBox>(row)->currentText();
        break;
    case Conversion::Choice: {
        // Starting from the fallback covers the case of no checked button. Otherwise the position
        // of the checked button is the value, so the third button stores 2.
        int value = row.fallback;
        for (int i = 0; i < row.choices.size(); ++i) {
            if (row.choices.at(i)->isChecked())
                value = i;
        }
        SetNumber(v, value);
        break;
    }
    }
}

} // namespace preferencestable
