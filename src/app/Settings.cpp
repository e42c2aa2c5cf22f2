/*
 * Creates the variables that the rest of the program reads and writes directly as its settings,
 * and picks the fonts it draws with. The initial values matter after start-up too:
 * LoadSettingsFile walks the settings table, and for a key missing from the file ReadKey normally
 * keeps the value found here. Without a settings file it returns before ValidateSettings, so a
 * default must already lie in its setting's range. Saving writes the variables back through the
 * same table. The fonts stand apart: InitFonts sets them once the application object exists.
 */
#include "app/Settings.h"

#include <QFontDatabase>
#include <QtGlobal>

// Defaults of every setting. The loader (app/SettingsFile.cpp) overwrites
// them from the settings file at start-up.

#ifndef LMV_DOCUMENTATION_URL
#define LMV_DOCUMENTATION_URL "https://www.lumivane.com/vessa2/documentation"
#endif

namespace settings {
// ---- group "main" ---------------------------------------------------------
QByteArray windowGeometry;
QByteArray windowState;
QByteArray consoleWindowGeometry;
int consoleShowOnType = -1;
QByteArray sideBarViewState;
QStringList sideBarOrder;
bool sideBarVisible = true;
bool sideBarLeft = true;
bool sideBarProjectExpanded = true;
bool sideBarTimelineExpanded = true;
bool notesVisible = false;

// ---- group "menu" ---------------------------------------------------------
QStringList recentFiles;
QStringList recentProjects;
QString lastImgCaptureDirPath;
bool alwaysOnTopEnabled = false;
int loopState = 1;
float loopDelay = 0.5f;
bool loopDelayEnabled = false;
bool loopDelayHoldEmptyFrame = false;
bool loopOnStepScrub = true;
bool loopStepScrubToRange = true;
bool lockStepScrubToRange = true;
bool autoPlayEnabled = false;
bool audioScrubEnabled = true;
// Volume and muted are two separate atomics: the audio thread can see a new value of one together
// with the old value of the other, so neither may depend on the other being current.
std::atomic<int> volume = 100;
std::atomic<bool> muted = false;
bool cycleBookmarksInRange = true;
bool globalTimeControlVisible = true;
bool rangeTimeControlVisible = true;
bool playbackControlsVisible = true;
bool viewerControlsVisible = true;
bool annotationToolsVisible = false;
bool menuBarVisible = true;
bool wipeSnapEnabled = true;
bool wipeSnapGuidesEnabled = true;
float lastViewerAlpha = 0.5f;
// On a 0..255 scale, so 127 is about half (127 / 255 = 0.498), unlike viewerOverlayImageOpacity,
// which is in percent.
int lastFillOpacity = 127;
bool setPlaybackMultiplierAsFps = false;

// ---- group "preferences": general -----------------------------------------
QString tempDirPath;
std::atomic<int> cacheSize = 1024;
int numRecentFiles = 5;
int numRecentProjects = 5;
int confirmOnClose = 1;
bool openMediaInNewPlayers = false;
bool resizeToFit = false;
bool pausePlaybackOnSeek = false;
bool pausePlaybackOnScrub = false;
bool doubleClickTogglesPlayback = false;
bool endlessMouseScrub = true;
bool panZoomMouseControls = true;
bool playbackControlsSeekRangeStartEnd = true;
bool displayProjectInTitleBar = true;
bool displayTimelineInTitleBar = true;
bool displayFrameNumberInTitleBar = true;
bool hideAnnotationToolbarOnLaunch = true;
bool openNewTimelinesInViewer = true;
bool highlightCurrentSourceInTimelinePanel = true;
std::atomic<bool> audioOnBackwardsPlayback = false;
// ValidateSettings copies this to volumeControlHidden during the load. A later change here
// therefore leaves the running program as it is and counts from the next start.
bool hideVolumeControl = false;
bool showMenuBarOnLaunch = true;
bool projectUndoEnabled = true;

// ---- group "preferences": project defaults, duplicate-source options ------
QString defaultSourceRootDirPath;
// The 24.0 here and the 1 below are also the start values in projectvalues, but written
// separately: a change in one place does not reach the other.
double defaultImageSequenceFrameRate = 24.0;
int defaultTimeControlFrameOffset = 1;
bool addDefaultTimeline = true;
bool activateDefaultTimeline = true;
bool restorePanZoomOnProjectLoad = true;
bool restoreHoldAnnotationsOnProjectLoad = true;
bool dupSrcPlaybackTime = true;
bool dupSrcInOut = true;
bool dupSrcFrameBookmarks = true;
bool dupSrcRangeBookmarks = true;
bool dupSrcAnnotations = true;
bool dupSrcAudioTrack = true;
bool dupSrcAudioDelay = true;

// ---- group "preferences": annotation input --------------------------------
bool showAnnotationTextBox = false;
float annotationTextBoxWidthScaler = 0.3f;
float annotationTextBoxHeightScaler = 0.1f;
bool annotationMouseSmoothing = true;
float annotationMouseSmoothingFactor = 25.0f;
bool annotationTabletSmoothing = true;
float annotationTabletSmoothingFactor = 10.0f;
bool annotationIdleCatchup = true;
int annotationIdleCatchupDuration = 100;
bool annotationTabletEraser = true;
bool annotationDrawArrowTipToBase = false;
float annotationToolIncrementSize = 1.0f;

// ---- group "preferences": export ------------------------------------------
QString ffmpegExePath;
QString exportDirPath;
// Must be an entry of exportFileFormats, spelled in the same case.
QString exportFileFormat = QStringLiteral("mp4");
int exportForceOverwrite = 0;
int exportGlobalWidth = 960;
int exportGlobalHeight = 540;
bool exportAnnotations = false;
bool exportViewer = false;
bool exportIgnoreRange = false;
bool exportExcludeAudio = false;
int h264Quality = 1;
int h264Preset = 3;
int exportImagePadding = 4;
int exportImageNumberingType = 0;

// ---- group "preferences": network and Maya --------------------------------
int clientApiPort = 18186;
bool clientApiPortEnabled = true;
// ReadKey narrows the stored number to 16 bits and ValidateKey leaves this type alone, so a range
// rule in the table would have no effect on it.
uint16_t mayaCommandPort = 20240;
int mayaSyncTimeout = 1000;
// Set explicitly because a default-made QPoint is (0, 0), a real position. A key missing from the
// file keeps (-1, -1), while stored text that is not a point reads as (0, 0).
QPoint mayaToolsPosition(-1, -1);
int mayaSyncOffset = 0;
bool mayaSyncFromRangeStart = false;
float mayaSyncMultiplier = 1.0f;

// ---- group "preferences": display, input and audio ------------------------
std::atomic<bool> hardwareRenderingEnabled = true;
bool vSyncEnabled = true;
bool useSurfaceDefaults = true;
int surfaceBufferCountOverride = 2;
bool viewerRefreshRateFpsOverride = false;
bool ignoreScalingEnvVars = true;
int scrubFrameInterval = 20;
int scrubFrameIntervalShift = 50;
int scrubFrameIntervalAlt = 5;
int audioOnScrubType = 0;
// The default is the lowest value of the range, so the setting can only enlarge the buffer.
std::atomic<int> audioOutputBufferSize = 10000;
std::atomic<bool> useVideoSourceBitDepth = false;

// ---- group "timeControl" --------------------------------------------------
int globalTimeControlDisplayFormat = 0;
bool globalTimeControlPositionTop = false;
bool globalTimeControlFrameBookmarksVisible = true;
bool globalTimeControlRangeBookmarksVisible = true;
bool globalTimeControlCacheVisible = false;
int rangeTimeControlDisplayFormat = 0;
bool rangeTimeControlMatchGlobalTcFormat = false;
bool rangeTimeControlPositionTop = true;
bool rangeTimeControlFrameBookmarksVisible = true;
bool rangeTimeControlCacheVisible = false;

// ---- group "overlay" ------------------------------------------------------
int viewerOverlayGridRows = 3;
int viewerOverlayGridColumns = 3;
QColor viewerOverlayLineColor(255, 255, 255, 255);
QString viewerOverlayImagePath;
int viewerOverlayImageTop = 0;
int viewerOverlayImageLeft = 0;
int viewerOverlayImageOpacity = 100;
QString viewerOverlayCustomPath;
QPoint editCustomOverlayPosition(-1, -1);
int lastOverlayDrawable = 1;

// ---- group "annotations" --------------------------------------------------
int annotationVisibility = 1;
// White with alpha 0, so fully transparent.
QColor annotationBackgroundColor(255, 255, 255, 0);
QColor annotationToolColor(255, 255, 255, 255);
// ReadColorPresets starts from the built-in list and does not look at this value, so presets
// written here would be lost once a settings file is read. Without one the list stays empty, and
// its readers must allow for that.
QStringList annotationColorPresets;
int activeAnnotationTool = 0;
float pencilSize = 2.0f;
float laserPointerSize = 2.0f;
float eraserSize = 2.0f;
float textSize = 2.0f;
float arrowSize = 2.0f;
float ellipseSize = 2.0f;
float rectangleSize = 2.0f;
float pencilOpacity = 1.0f;
float laserPointerOpacity = 1.0f;
float eraserOpacity = 1.0f;
float textOpacity = 1.0f;
float arrowOpacity = 1.0f;
float ellipseOpacity = 1.0f;
float rectangleOpacity = 1.0f;
bool byAnnotationGhosting = false;
int numGhostedFramesPrev = 5;
int numGhostedFramesNext = 5;
QColor ghostedFramesPrevTintColor(255, 0, 0, 255);
QColor ghostedFramesNextTintColor(0, 255, 0, 255);

// ---- group "hud" ----------------------------------------------------------
bool hudVisible = false;
int hudPosition = 0;
bool hudShowFilePath = false;
bool hudShowFileName = true;
bool hudShowFrame = true;
bool hudShowPictureType = false;

// ---- process-wide values that are not stored ------------------------------
bool ffmpegPathFromEnvironment = false;
// Must start equal to hideVolumeControl: when no settings file is read, ValidateSettings does not
// run and this value stands.
bool volumeControlHidden = false;
std::atomic<int> imageSequenceThreadCount = 4;
QString snapshotFileFormat = QStringLiteral("png");

// Pointers, not copies, so a write through the table changes the named setting itself, and the
// next save stores it. Index 3, for example, is textSize here and textOpacity below; both tables
// must keep the same order. If annotationToolCount grows without a new entry in each, the last
// pointers are null.
float* const annotationToolSizes[annotationToolCount] = {
    &pencilSize, &laserPointerSize, &eraserSize, &textSize, &arrowSize, &ellipseSize, &rectangleSize};
float* const annotationToolOpacities[annotationToolCount] = {
    &pencilOpacity, &laserPointerOpacity, &eraserOpacity, &textOpacity,
    &arrowOpacity,  &ellipseOpacity,      &rectangleOpacity};

// ---- constants --------------------------------------------------------------
const QString appVersion = QStringLiteral("1.7.2");
// Asked of the library at run time, since the Qt that is loaded can differ from the one the
// program was built against.
const QString qtRuntimeVersion = QString::fromLatin1(qVersion());
const QString appDisplayName = QStringLiteral("Lumivane Vessa 2");
const QString appFileBaseName = QStringLiteral("lumivane_vessa_2");
// QStringLiteral puts a prefix in front of its argument, so a build that defines the macro itself
// must give it a quoted string literal.
const QString documentationUrl = QStringLiteral(LMV_DOCUMENTATION_URL);
const QString mayaScriptNodeName = QStringLiteral("MayaToLumivaneVessa2ScriptNode");
const QString newInstanceFlag = QStringLiteral("--new");
const QString newInstanceShortFlag = QStringLiteral("-n");
// The first entry is also the fallback: under Rule::ExportFormat, ValidateKey replaces a value not
// in this list with it. The comparison is case-sensitive, so "MP4" is not found and becomes "mp4".
const QStringList exportFileFormats = {QStringLiteral("mp4"), QStringLiteral("mov"),
                                       QStringLiteral("png"), QStringLiteral("jpg"),
                                       QStringLiteral("wav")};
const QStringList noteLabelNames = {QStringLiteral("Low"),      QStringLiteral("Medium"),
                                    QStringLiteral("High"),     QStringLiteral("Critical"),
                                    QStringLiteral("General"),  QStringLiteral("Other")};
// Six entries, as many as noteLabelNames: at index 3 stand "Critical" there and the red (0xAE,
// 0x2E, 0x24) here. Change both lists together.
const QList<QColor> noteLabelColors = {QColor(0x21, 0x6E, 0x4E), QColor(0x7F, 0x5F, 0x01),
                                       QColor(0x7A, 0x3B, 0x00), QColor(0xAE, 0x2E, 0x24),
                                       QColor(0x80, 0x3F, 0xA5), QColor(0x15, 0x58, 0xBC)};
const QString projectBaseFolderName = QStringLiteral("PROJECT");
const QString timelinesBaseFolderName = QStringLiteral("TIMELINES");
const QString sourcesBaseFolderName = QStringLiteral("SOURCES");

// ReadKey has no case for a font, so these four are neither loaded nor saved with the settings.
QFont generalFont;
QFont fixedFont;
QFont timeControlFont;
QFont noteFont;

// Overwrites all four fonts, so a second call would undo sizes or families set since the first.
void InitFonts()
{
    generalFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A copy of the value: changing fixedFont later does not change timeControlFont, and the same
    // holds for noteFont and generalFont.
    timeControlFont = fixedFont;
    noteFont = generalFont;
}

// Returns a new font and leaves the four shared ones alone. fixedPitch counts only when the family
// is not used: ResolveFont("Menlo", true, 12) gives Menlo at 12 points where it is installed, and
// elsewhere the system's fixed-pitch font at 12 points.
QFont ResolveFont(const QString& family, bool fixedPitch, qreal pointSize)
{
    QFont font;
    // QFont accepts an unknown family without complaint and the platform then substitutes a font,
    // which may not be fixed-pitch; asking the database first keeps that choice here. An empty
    // name goes straight to the system font.
    if (!family.isEmpty() && QFontDatabase::hasFamily(family))
        font = QFont(family);
    else
        font = QFontDatabase::systemFont(fixedPitch ? QFontDatabase::FixedFont
                                                    : QFontDatabase::GeneralFont);
    // Qt accepts only point sizes above zero. With the default of -1 the font keeps the size it
    // came with: the system font's own, or Qt's default for a named family.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}

} // namespace settings
