/*
 * Binds settings variables to their group and key in the settings file, and hands that table to
 * the code that loads, overrides, validates and saves. A row holds a pointer to its variable, not
 * a value, so a walk over the rows reads or writes the live settings in place. The modifiers
 * chained on a row only record how it is read, whether the override file may set it and which
 * range rule applies; nothing is converted or checked here. The built-in colour names are the base
 * onto which the stored annotation presets are laid.
 */
#include "app/SettingsTable.h"

#include "app/Settings.h"

namespace settingstable {
namespace {

// The group texts are part of the stored format. Changing one, or moving a row to another group,
// makes the load look in a new place: the value already in a user's file is no longer found there
// and the key counts as missing.
constexpr const char* kMain = "main";
// The one half-open rule sits in this group: lastViewerAlpha keeps 0.0 and 0.99, but 1.0 or more,
// or a negative value, becomes 0.5. Clamp behaves differently and goes to the nearest bound, so a
// loopDelay of 0.05 becomes 0.1 and one of 12 becomes 10.
constexpr const char* kMenu = "menu";
constexpr const char* kPrefs = "preferences";
// Rows of this group carry no rule and no special reading, so validation leaves their loaded
// values as they are.
constexpr const char* kTimeControl = "timeControl";
// Both kinds of range rule occur in this group: viewerOverlayGridRows of 12 is clamped to 10,
// while viewerOverlayImageTop of 5000 is reset to 0 rather than held at 4096.
constexpr const char* kOverlay = "overlay";
// Tool sizes, opacities and colours are stored here, while the smoothing, text box and idle
// catch-up options of annotations are stored under "preferences" and have their clamps there.
constexpr const char* kAnnotations = "annotations";
constexpr const char* kHud = "hud";

// The key text is the variable's own name, so the two cannot drift apart.
#define LMV_KEY(group, name) SettingKey{group, #name, &settings::name}

// The variable's type picks the alternative of ValueRef, so a setting of a type not listed there
// does not compile until the variant and its visitors handle it. Renaming a variable also renames
// its key, and values saved under the old name are then not found. Each modifier returns a changed
// copy, so the order of As, Override and a rule does not matter, but a row has room for one rule:
// a second would replace the first. Bounds are doubles even for integer settings; 16-bit and
// 32-bit integers fit in them exactly.
const SettingKey keys[] = {
    LMV_KEY(kMain, windowGeometry),
    LMV_KEY(kMain, windowState),
    LMV_KEY(kMain, consoleWindowGeometry),
    LMV_KEY(kMain, consoleShowOnType),
    LMV_KEY(kMain, sideBarViewState),
    LMV_KEY(kMain, sideBarOrder),
    LMV_KEY(kMain, sideBarVisible),
    LMV_KEY(kMain, sideBarLeft),
    LMV_KEY(kMain, sideBarProjectExpanded),
    LMV_KEY(kMain, sideBarTimelineExpanded),
    LMV_KEY(kMain, notesVisible),

    // The recent lists are trimmed after the load, not by validation.
    LMV_KEY(kMenu, recentFiles),
    LMV_KEY(kMenu, recentProjects),
    LMV_KEY(kMenu, lastImgCaptureDirPath),
    LMV_KEY(kMenu, alwaysOnTopEnabled),
    LMV_KEY(kMenu, loopState),
    LMV_KEY(kMenu, loopDelay).Clamp(0.1, 10.0),
    LMV_KEY(kMenu, loopDelayEnabled),
    LMV_KEY(kMenu, loopDelayHoldEmptyFrame),
    LMV_KEY(kMenu, loopOnStepScrub),
    LMV_KEY(kMenu, loopStepScrubToRange),
    LMV_KEY(kMenu, lockStepScrubToRange),
    LMV_KEY(kMenu, autoPlayEnabled),
    LMV_KEY(kMenu, audioScrubEnabled),
    // A stored volume is held to what the volume control allows.
    LMV_KEY(kMenu, volume).Clamp(0, 150),
    LMV_KEY(kMenu, muted),
    LMV_KEY(kMenu, cycleBookmarksInRange),
    LMV_KEY(kMenu, globalTimeControlVisible),
    LMV_KEY(kMenu, rangeTimeControlVisible),
    LMV_KEY(kMenu, playbackControlsVisible),
    LMV_KEY(kMenu, viewerControlsVisible),
    LMV_KEY(kMenu, annotationToolsVisible),
    LMV_KEY(kMenu, menuBarVisible),
    LMV_KEY(kMenu, wipeSnapEnabled),
    LMV_KEY(kMenu, wipeSnapGuidesEnabled),
    LMV_KEY(kMenu, lastViewerAlpha).ResetOutsideOpen(0.0, 1.0, 0.5),
    LMV_KEY(kMenu, lastFillOpacity),
    LMV_KEY(kMenu, setPlaybackMultiplierAsFps),

    LMV_KEY(kPrefs, tempDirPath).As(ReadAs::EmptyFallback).Override(),
    LMV_KEY(kPrefs, cacheSize).Override().Clamp(512, 32768),
    LMV_KEY(kPrefs, numRecentFiles).Override(),
    LMV_KEY(kPrefs, numRecentProjects).Override(),
    LMV_KEY(kPrefs, confirmOnClose).Override().ResetOutside(0, 2, 1),
    LMV_KEY(kPrefs, openMediaInNewPlayers),
    LMV_KEY(kPrefs, resizeToFit),
    LMV_KEY(kPrefs, pausePlaybackOnSeek).Override(),
    LMV_KEY(kPrefs, pausePlaybackOnScrub).Override(),
    LMV_KEY(kPrefs, doubleClickTogglesPlayback).Override(),
    LMV_KEY(kPrefs, endlessMouseScrub).Override(),
    LMV_KEY(kPrefs, panZoomMouseControls).Override(),
    LMV_KEY(kPrefs, playbackControlsSeekRangeStartEnd).Override(),
    LMV_KEY(kPrefs, displayProjectInTitleBar).Override(),
    LMV_KEY(kPrefs, displayTimelineInTitleBar).Override(),
    LMV_KEY(kPrefs, displayFrameNumberInTitleBar).Override(),
    LMV_KEY(kPrefs, hideAnnotationToolbarOnLaunch).Override(),
    LMV_KEY(kPrefs, openNewTimelinesInViewer).Override(),
    LMV_KEY(kPrefs, highlightCurrentSourceInTimelinePanel).Override(),
    LMV_KEY(kPrefs, audioOnBackwardsPlayback),
    LMV_KEY(kPrefs, hideVolumeControl).Override(),
    LMV_KEY(kPrefs, showMenuBarOnLaunch).Override(),
    LMV_KEY(kPrefs, projectUndoEnabled).Override(),

    LMV_KEY(kPrefs, defaultSourceRootDirPath).Override(),
    LMV_KEY(kPrefs, defaultImageSequenceFrameRate).As(ReadAs::Float).Override().Clamp(1.0, 120.0),
    LMV_KEY(kPrefs, defaultTimeControlFrameOffset).Override().Clamp(0, 999999),
    LMV_KEY(kPrefs, addDefaultTimeline).Override(),
    LMV_KEY(kPrefs, activateDefaultTimeline).Override(),
    LMV_KEY(kPrefs, restorePanZoomOnProjectLoad).Override(),
    LMV_KEY(kPrefs, restoreHoldAnnotationsOnProjectLoad).Override(),
    LMV_KEY(kPrefs, dupSrcPlaybackTime),
    LMV_KEY(kPrefs, dupSrcInOut),
    LMV_KEY(kPrefs, dupSrcFrameBookmarks),
    LMV_KEY(kPrefs, dupSrcRangeBookmarks),
    LMV_KEY(kPrefs, dupSrcAnnotations),
    LMV_KEY(kPrefs, dupSrcAudioTrack),
    LMV_KEY(kPrefs, dupSrcAudioDelay),

    LMV_KEY(kPrefs, showAnnotationTextBox),
    LMV_KEY(kPrefs, annotationTextBoxWidthScaler).Clamp(0.1, 1.0),
    LMV_KEY(kPrefs, annotationTextBoxHeightScaler).Clamp(0.1, 1.0),
    LMV_KEY(kPrefs, annotationMouseSmoothing),
    LMV_KEY(kPrefs, annotationMouseSmoothingFactor).Clamp(1, 100),
    LMV_KEY(kPrefs, annotationTabletSmoothing),
    LMV_KEY(kPrefs, annotationTabletSmoothingFactor).Clamp(1, 100),
    LMV_KEY(kPrefs, annotationIdleCatchup),
    LMV_KEY(kPrefs, annotationIdleCatchupDuration).Clamp(50, 250),
    LMV_KEY(kPrefs, annotationTabletEraser),
    LMV_KEY(kPrefs, annotationDrawArrowTipToBase),
    LMV_KEY(kPrefs, annotationToolIncrementSize).Clamp(0.1, 1.0),

    LMV_KEY(kPrefs, ffmpegExePath).As(ReadAs::EmptyFallback).Override(),
    LMV_KEY(kPrefs, exportDirPath).As(ReadAs::EmptyFallback).Override(),
    LMV_KEY(kPrefs, exportFileFormat).Override().OneOfExportFormats(),
    LMV_KEY(kPrefs, exportForceOverwrite).As(ReadAs::Flag).Override(),
    LMV_KEY(kPrefs, exportGlobalWidth).Override().Clamp(120, 8192),
    LMV_KEY(kPrefs, exportGlobalHeight).Override().Clamp(120, 8192),
    LMV_KEY(kPrefs, exportAnnotations).Override(),
    LMV_KEY(kPrefs, exportViewer).Override(),
    LMV_KEY(kPrefs, exportIgnoreRange).Override(),
    LMV_KEY(kPrefs, exportExcludeAudio).Override(),
    LMV_KEY(kPrefs, h264Quality).Override().ResetOutside(0, 3, 1),
    LMV_KEY(kPrefs, h264Preset).Override().ResetOutside(0, 5, 3),
    LMV_KEY(kPrefs, exportImagePadding).Override().ResetOutside(1, 6, 4),
    LMV_KEY(kPrefs, exportImageNumberingType).Override().ResetOutside(0, 2, 0),

    // A port outside what TCP allows would leave the client API unable to
    // listen; such a value goes back to the default port.
    LMV_KEY(kPrefs, clientApiPort).Override().ResetOutside(1, 65535, 18186),
    LMV_KEY(kPrefs, clientApiPortEnabled).Override(),
    LMV_KEY(kPrefs, mayaCommandPort).Override(), // low 16 bits of the stored number
    LMV_KEY(kPrefs, mayaSyncTimeout).Override().Clamp(50, 65535), // ms; a blocking wait
    LMV_KEY(kPrefs, mayaToolsPosition),
    LMV_KEY(kPrefs, mayaSyncOffset),
    LMV_KEY(kPrefs, mayaSyncFromRangeStart),
    LMV_KEY(kPrefs, mayaSyncMultiplier),

    LMV_KEY(kPrefs, hardwareRenderingEnabled).Override(),
    LMV_KEY(kPrefs, vSyncEnabled).Override(),
    LMV_KEY(kPrefs, useSurfaceDefaults).Override(),
    // Brought into 1..3 when the surface format is set at start-up.
    LMV_KEY(kPrefs, surfaceBufferCountOverride).Override(),
    LMV_KEY(kPrefs, viewerRefreshRateFpsOverride),
    LMV_KEY(kPrefs, ignoreScalingEnvVars).Override(),
    LMV_KEY(kPrefs, scrubFrameInterval).Override().ResetOutside(1, 200, 20),
    LMV_KEY(kPrefs, scrubFrameIntervalShift).Override().ResetOutside(1, 200, 50),
    LMV_KEY(kPrefs, scrubFrameIntervalAlt).Override().ResetOutside(1, 200, 20),
    LMV_KEY(kPrefs, audioOnScrubType).Override().ResetOutside(0, 2, 0),
    LMV_KEY(kPrefs, audioOutputBufferSize).Override().Clamp(10000, 100000),
    LMV_KEY(kPrefs, useVideoSourceBitDepth).Override(),

    LMV_KEY(kTimeControl, globalTimeControlDisplayFormat),
    LMV_KEY(kTimeControl, globalTimeControlPositionTop),
    LMV_KEY(kTimeControl, globalTimeControlFrameBookmarksVisible),
    LMV_KEY(kTimeControl, globalTimeControlRangeBookmarksVisible),
    LMV_KEY(kTimeControl, globalTimeControlCacheVisible),
    LMV_KEY(kTimeControl, rangeTimeControlDisplayFormat),
    LMV_KEY(kTimeControl, rangeTimeControlMatchGlobalTcFormat),
    LMV_KEY(kTimeControl, rangeTimeControlPositionTop),
    LMV_KEY(kTimeControl, rangeTimeControlFrameBookmarksVisible),
    LMV_KEY(kTimeControl, rangeTimeControlCacheVisible),

    LMV_KEY(kOverlay, viewerOverlayGridRows).Clamp(2, 10),
    LMV_KEY(kOverlay, viewerOverlayGridColumns).Clamp(2, 10),
    LMV_KEY(kOverlay, viewerOverlayLineColor),
    LMV_KEY(kOverlay, viewerOverlayImagePath),
    LMV_KEY(kOverlay, viewerOverlayImageTop).ResetOutside(0, 4096, 0),
    LMV_KEY(kOverlay, viewerOverlayImageLeft).ResetOutside(0, 4096, 0),
    LMV_KEY(kOverlay, viewerOverlayImageOpacity).ResetOutside(0, 100, 100),
    LMV_KEY(kOverlay, viewerOverlayCustomPath),
    LMV_KEY(kOverlay, editCustomOverlayPosition),
    LMV_KEY(kOverlay, lastOverlayDrawable),

    LMV_KEY(kAnnotations, annotationVisibility),
    LMV_KEY(kAnnotations, annotationBackgroundColor),
    LMV_KEY(kAnnotations, annotationToolColor),
    LMV_KEY(kAnnotations, annotationColorPresets).As(ReadAs::ColorPresets),
    LMV_KEY(kAnnotations, activeAnnotationTool),
    LMV_KEY(kAnnotations, pencilSize),
    LMV_KEY(kAnnotations, laserPointerSize),
    LMV_KEY(kAnnotations, eraserSize),
    LMV_KEY(kAnnotations, textSize),
    LMV_KEY(kAnnotations, arrowSize),
    LMV_KEY(kAnnotations, ellipseSize),
    LMV_KEY(kAnnotations, rectangleSize),
    LMV_KEY(kAnnotations, pencilOpacity),
    LMV_KEY(kAnnotations, laserPointerOpacity),
    LMV_KEY(kAnnotations, eraserOpacity),
    LMV_KEY(kAnnotations, textOpacity),
    LMV_KEY(kAnnotations, arrowOpacity),
    LMV_KEY(kAnnotations, ellipseOpacity),
    LMV_KEY(kAnnotations, rectangleOpacity),
    LMV_KEY(kAnnotations, byAnnotationGhosting),
    LMV_KEY(kAnnotations, numGhostedFramesPrev),
    LMV_KEY(kAnnotations, numGhostedFramesNext),
    LMV_KEY(kAnnotations, ghostedFramesPrevTintColor),
    LMV_KEY(kAnnotations, ghostedFramesNextTintColor),

    LMV_KEY(kHud, hudVisible),
    LMV_KEY(kHud, hudPosition).ResetOutside(0, 3, 0),
    LMV_KEY(kHud, hudShowFilePath),
    LMV_KEY(kHud, hudShowFileName),
    LMV_KEY(kHud, hudShowFrame),
    LMV_KEY(kHud, hudShowPictureType),
};

#undef LMV_KEY

} // namespace

// The table is private to this source file, and this is the way to reach it. The rows are const
// but the variables they point to are not, so a caller can store through a row's pointer without a
// cast.
std::span<const SettingKey> SettingKeys()
{
    // The span takes its length from the array type, so a new row is picked up without a count to
    // update. It copies nothing and stays valid for the whole run, as the array has static
    // storage.
    return keys;
}

// Builds a new list on each call, so a caller can replace entries by position without changing
// what the next caller gets.
QStringList BuiltInColorPresets()
{
    // One string serves all nine white entries; the list's copies share its data through Qt's
    // implicit sharing.
    const QString white = QStringLiteral("#ffffff");
    // Position matters, since stored presets replace these names index by index: 0 to 5 are the
    // saturated colours, 6 is white, 7 is black and 8 to 15 are white. Inserting or removing a
    // name would shift the defaults behind it and change the number of presets.
    return {QStringLiteral("#ff0000"), QStringLiteral("#00ffff"), QStringLiteral("#ffff00"),
            QStringLiteral("#ff00ff"), QStringLiteral("#00ff00"), QStringLiteral("#0000ff"),
            white,                     QStringLiteral("#000000"), white, white, white, white,
            white,                     white,                     white, white};
}

} // namespace settingstable
