#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

// The program's settings: one process-wide variable per key of the settings
// file, named by its key, holding its compiled-in default until the settings
// file is loaded (app/SettingsFile.h). There are no accessors and no change
// signals: code reads and writes the variables directly on the GUI thread, and
// a widget showing a setting re-reads it when it is shown.
//
// The few values that worker threads read are std::atomic; each says which
// thread writes it and which reads it. Everything else is GUI-thread only.
//
// The groups below match the groups of the settings file; the table that loads,
// validates and saves them lives in app/SettingsTable.cpp.
namespace settings {

// ---- group "main" ---------------------------------------------------------
extern QByteArray windowGeometry;
extern QByteArray windowState;
extern QByteArray consoleWindowGeometry;
extern int consoleShowOnType;           // -1; 0 disabled .. 4 any output
extern QByteArray sideBarViewState;
extern QStringList sideBarOrder;
extern bool sideBarVisible;
extern bool sideBarLeft;
extern bool sideBarProjectExpanded;
extern bool sideBarTimelineExpanded;
extern bool notesVisible;

// ---- group "menu" ---------------------------------------------------------
extern QStringList recentFiles;         // newest first (app/AppPaths.h)
extern QStringList recentProjects;      // newest first (app/AppPaths.h)
extern QString lastImgCaptureDirPath;
extern bool alwaysOnTopEnabled;
extern int loopState;                   // LoopState: 0 once, 1 loop, 2 ping-pong
extern float loopDelay;                 // seconds, 0.1..10
extern bool loopDelayEnabled;
extern bool loopDelayHoldEmptyFrame;
extern bool loopOnStepScrub;
extern bool loopStepScrubToRange;
extern bool lockStepScrubToRange;
extern bool autoPlayEnabled;
extern bool audioScrubEnabled;
// Percent, 0..150. Written by the GUI thread, read by the audio-output thread.
extern std::atomic<int> volume;
// Written by the GUI thread, read by the audio-output thread.
extern std::atomic<bool> muted;
extern bool cycleBookmarksInRange;
extern bool globalTimeControlVisible;
extern bool rangeTimeControlVisible;
extern bool playbackControlsVisible;
extern bool viewerControlsVisible;
extern bool annotationToolsVisible;
extern bool menuBarVisible;
extern bool wipeSnapEnabled;
extern bool wipeSnapGuidesEnabled;
extern float lastViewerAlpha;           // 0 <= alpha < 1
extern int lastFillOpacity;             // 0..255
extern bool setPlaybackMultiplierAsFps;

// ---- group "preferences": general -----------------------------------------
extern QString tempDirPath;             // empty: the default temporary folder
// Frame-cache budget in MB, 512..32768. Written by the GUI thread, read by any
// thread that creates a frame cache (export tasks copy their timeline on
// their own thread).
extern std::atomic<int> cacheSize;
extern int numRecentFiles;              // 0..10
extern int numRecentProjects;           // 0..10
extern int confirmOnClose;              // 0 always, 1 when modified, 2 never
extern bool openMediaInNewPlayers;
extern bool resizeToFit;
extern bool pausePlaybackOnSeek;
extern bool pausePlaybackOnScrub;
extern bool doubleClickTogglesPlayback;
extern bool endlessMouseScrub;
extern bool panZoomMouseControls;
extern bool playbackControlsSeekRangeStartEnd;
extern bool displayProjectInTitleBar;
extern bool displayTimelineInTitleBar;
extern bool displayFrameNumberInTitleBar;
extern bool hideAnnotationToolbarOnLaunch;
extern bool openNewTimelinesInViewer;
extern bool highlightCurrentSourceInTimelinePanel;
// Written by the GUI thread, read by the audio-output thread.
extern std::atomic<bool> audioOnBackwardsPlayback;
extern bool hideVolumeControl;          // acts at the next start (volumeControlHidden)
extern bool showMenuBarOnLaunch;
extern bool projectUndoEnabled;

// ---- group "preferences": project defaults, duplicate-source options ------
extern QString defaultSourceRootDirPath;
extern double defaultImageSequenceFrameRate; // 1..120
extern int defaultTimeControlFrameOffset;    // 0..999999
extern bool addDefaultTimeline;
extern bool activateDefaultTimeline;
extern bool restorePanZoomOnProjectLoad;
extern bool restoreHoldAnnotationsOnProjectLoad;
extern bool dupSrcPlaybackTime;
extern bool dupSrcInOut;
extern bool dupSrcFrameBookmarks;
extern bool dupSrcRangeBookmarks;
extern bool dupSrcAnnotations;
extern bool dupSrcAudioTrack;
extern bool dupSrcAudioDelay;

// ---- group "preferences": annotation input --------------------------------
extern bool showAnnotationTextBox;
extern float annotationTextBoxWidthScaler;   // 0.1..1
extern float annotationTextBoxHeightScaler;  // 0.1..1
extern bool annotationMouseSmoothing;
extern float annotationMouseSmoothingFactor; // percent, 1..100
extern bool annotationTabletSmoothing;
extern float annotationTabletSmoothingFactor; // percent, 1..100
extern bool annotationIdleCatchup;
extern int annotationIdleCatchupDuration;    // ms, 50..250
extern bool annotationTabletEraser;
extern bool annotationDrawArrowTipToBase;
extern float annotationToolIncrementSize;    // 0.1..1

// ---- group "preferences": export ------------------------------------------
// Read on export threads when ffmpeg command lines are logged: copy it on the
// GUI thread when an export starts.
extern QString ffmpegExePath;
extern QString exportDirPath;           // empty: the application folder
extern QString exportFileFormat;        // one of exportFileFormats
extern int exportForceOverwrite;        // 0 or 1
extern int exportGlobalWidth;           // 120..8192
extern int exportGlobalHeight;          // 120..8192
extern bool exportAnnotations;
extern bool exportViewer;
extern bool exportIgnoreRange;
extern bool exportExcludeAudio;
extern int h264Quality;                 // 0..3
extern int h264Preset;                  // 0..5
extern int exportImagePadding;          // 1..6
extern int exportImageNumberingType;    // 0 from 0, 1 from 1, 2 timeline frame

// ---- group "preferences": network and Maya --------------------------------
extern int clientApiPort;               // 1..65535
extern bool clientApiPortEnabled;
extern uint16_t mayaCommandPort;
extern int mayaSyncTimeout;             // ms
extern QPoint mayaToolsPosition;        // (-1, -1): none
extern int mayaSyncOffset;
extern bool mayaSyncFromRangeStart;
extern float mayaSyncMultiplier;

// ---- group "preferences": display, input and audio ------------------------
// Written by the GUI thread, read by video decode threads.
extern std::atomic<bool> hardwareRenderingEnabled;
extern bool vSyncEnabled;
extern bool useSurfaceDefaults;
extern int surfaceBufferCountOverride;  // 1..3, brought into range at start-up
extern bool viewerRefreshRateFpsOverride;
extern bool ignoreScalingEnvVars;
extern int scrubFrameInterval;          // 1..200
extern int scrubFrameIntervalShift;     // 1..200
extern int scrubFrameIntervalAlt;       // 1..200
extern int audioOnScrubType;            // 0..2
// Bytes, 10000..100000. Written by the GUI thread, read by the audio-output
// thread when it builds the audio output.
extern std::atomic<int> audioOutputBufferSize;
// Written by the GUI thread, read by video decode threads.
extern std::atomic<bool> useVideoSourceBitDepth;

// ---- group "timeControl" --------------------------------------------------
extern int globalTimeControlDisplayFormat;
extern bool globalTimeControlPositionTop;
extern bool globalTimeControlFrameBookmarksVisible;
extern bool globalTimeControlRangeBookmarksVisible;
extern bool globalTimeControlCacheVisible;
extern int rangeTimeControlDisplayFormat;
extern bool rangeTimeControlMatchGlobalTcFormat;
extern bool rangeTimeControlPositionTop;
extern bool rangeTimeControlFrameBookmarksVisible;
extern bool rangeTimeControlCacheVisible;

// ---- group "overlay" ------------------------------------------------------
extern int viewerOverlayGridRows;       // 2..10
extern int viewerOverlayGridColumns;    // 2..10
extern QColor viewerOverlayLineColor;
extern QString viewerOverlayImagePath;
extern int viewerOverlayImageTop;       // 0..4096
extern int viewerOverlayImageLeft;      // 0..4096
extern int viewerOverlayImageOpacity;   // percent
extern QString viewerOverlayCustomPath;
extern QPoint editCustomOverlayPosition; // (-1, -1): none
extern int lastOverlayDrawable;

// ---- group "annotations" --------------------------------------------------
extern int annotationVisibility;
extern QColor annotationBackgroundColor;
extern QColor annotationToolColor;
// Sixteen "#rrggbb" names once a settings file was read; empty otherwise.
extern QStringList annotationColorPresets;
extern int activeAnnotationTool;
extern float pencilSize;
extern float laserPointerSize;
extern float eraserSize;
extern float textSize;
extern float arrowSize;
extern float ellipseSize;
extern float rectangleSize;
extern float pencilOpacity;
extern float laserPointerOpacity;
extern float eraserOpacity;
extern float textOpacity;
extern float arrowOpacity;
extern float ellipseOpacity;
extern float rectangleOpacity;
extern bool byAnnotationGhosting;
extern int numGhostedFramesPrev;
extern int numGhostedFramesNext;
extern QColor ghostedFramesPrevTintColor;
extern QColor ghostedFramesNextTintColor;

// The tool sizes and opacities above, indexed by annotation tool in the order
// pencil, laser pointer, eraser, text, arrow, ellipse, rectangle.
constexpr int annotationToolCount = 7;
extern float* const annotationToolSizes[annotationToolCount];
extern float* const annotationToolOpacities[annotationToolCount];

// ---- group "hud" ----------------------------------------------------------
extern bool hudVisible;
extern int hudPosition;                 // 0..3
extern bool hudShowFilePath;
extern bool hudShowFileName;
extern bool hudShowFrame;
extern bool hudShowPictureType;

// ---- process-wide values that are not stored ------------------------------
// Set when the ffmpeg path came from the environment at start-up; the
// preferences then show the path read-only.
extern bool ffmpegPathFromEnvironment;
// hideVolumeControl as it was at start-up; the playback options read this.
extern bool volumeControlHidden;
// Threads of each image-sequence decoder's pool (4 at start; the preferences
// offer 2..32). Written by the GUI thread, read by whichever thread creates an
// image-sequence decoder.
extern std::atomic<int> imageSequenceThreadCount;
// Extension and image format of snapshot files whose caller names none ("png"
// at start); the snapshot save chooser sets it from the chosen file. GUI
// thread only.
extern QString snapshotFileFormat;

// ---- constants --------------------------------------------------------------
extern const QString appVersion;          // "1.7.2"
extern const QString qtRuntimeVersion;    // the running Qt library's version
extern const QString appDisplayName;      // "Lumivane Vessa 2"
extern const QString appFileBaseName;     // "lumivane_vessa_2"
extern const QString documentationUrl;
extern const QString mayaScriptNodeName;  // "MayaToLumivaneVessa2ScriptNode"
extern const QString newInstanceFlag;     // "--new"
extern const QString newInstanceShortFlag; // "-n"
extern const QStringList exportFileFormats; // "mp4", "mov", "png", "jpg", "wav"
extern const QStringList noteLabelNames;
extern const QList<QColor> noteLabelColors;
extern const QString projectBaseFolderName;   // "PROJECT"
extern const QString timelinesBaseFolderName; // "TIMELINES"
extern const QString sourcesBaseFolderName;   // "SOURCES"

// Fonts. Default-constructed until InitFonts() runs, which needs the
// application object (the system fonts come from the platform).
extern QFont generalFont;      // system general font
extern QFont fixedFont;        // system fixed-pitch font ("Menlo" when installed)
extern QFont timeControlFont;  // fixed-pitch; "Menlo" at start-up
extern QFont noteFont;         // general font; 12 pt from the main window

// Sets the four fonts from the system's general and fixed-pitch fonts. Call
// once on the GUI thread right after the application object exists.
void InitFonts();

// A usable font for a family name that may not be installed (the stored
// names follow macOS, e.g. "Menlo"): the family itself when the font database
// has it, else the system's fixed-pitch (fixedPitch) or general font.
// pointSize > 0 sets the size. Needs the application object.
QFont ResolveFont(const QString& family, bool fixedPitch, qreal pointSize = -1);

} // namespace settings
