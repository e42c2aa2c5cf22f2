/*
 * Supplies the program's commands with their ids, names, titles and default shortcuts. The rows
 * are constant data; BuildDefaultBindings, run by the manager's constructor, walks them once and
 * turns each into a KeyBinding through AddBinding, adding a second shortcut where the row has one.
 * The row kind becomes the binding's fixed and enabled flags, which later steer loading, saving
 * and applying. From then on the manager works on its own bindings and does not come back to the
 * rows.
 */
#include "app/KeyBindingManager.h"

// The command table. Row order matters: when two commands claim the same
// shortcut, the one earlier in the table keeps it. The order follows the ids
// except where commands are grouped as the menus show them (82-92 before 80
// and 81, 120-170 before 117-119, 149 before 148).
//
// Shortcuts are in portable text ("Ctrl", "Alt", "Shift", "Meta"); a null
// text stands for the platform's standard key of the row, an empty text for
// no shortcut.

namespace {

// Becomes two flags in BuildDefaultBindings: Normal gives fixed false and enabled true, Fixed
// gives true and true, Disabled gives false and false. A new kind would count as Normal there
// until both comparisons are extended.
enum RowKind
{
    // The user may change or clear the shortcut, and it is kept in the bindings file. This holds
    // for a row with an empty text too: importFolder starts without a shortcut but can be given
    // one.
    Normal,
    Fixed,    // always its defaults; not in the bindings file or key editor
    Disabled, // takes no shortcut
};

// The rows fill these members by position, so a change of their order must be carried through the
// whole table. The last three have defaults, which lets a plain row stop after its keys. A row
// that needs only a later member fills the gap with {} and nullptr; {} stands for UnknownKey and
// has no effect there, because standardKey is read only when keys is null.
struct DefaultRow
{
    // Must be unique and not 0: look-ups return the first binding with the id, and SetAction
    // ignores 0. The rows use each id from 1 to 180 once.
    int id;
    // The entry under which the user's shortcuts are stored. After a rename, shortcuts saved under
    // the old name are no longer found and the command returns to its defaults; two rows with one
    // name would share a single entry.
    const char* name;
    // Shown in the duplicate warning. It need not be unique: applicationEsc and applicationDel
    // have the same title.
    const char* title;
    // Qt reads "Ctrl" as the Command key and "Meta" as the Control key on macOS. A comma or plus
    // at the end is the key itself, so "Ctrl+," is Ctrl with the comma key and "Ctrl++" is Ctrl
    // with the plus key. The doubled backslash of togglePanZoom is C++ escaping for a single one.
    const char* keys;
    // Resolved when the table is built, so the shortcut differs by platform and may meet another
    // row's text on one platform only; row order settles that case as well.
    QKeySequence::StandardKey standardKey = QKeySequence::UnknownKey;
    // Must stay null in a Disabled row: it is appended whatever the kind, and would break the rule
    // that a disabled binding's lists are empty.
    const char* secondKeys = nullptr; // a second default, added right after the first
    RowKind kind = Normal;
};

// A row's place decides more than the order shown. A command inserted above another with the same
// shortcut takes it away, and if the later one is Normal, its loss is written at the next save.
// The Fixed rows for Esc and Del stand last, so they give way: if the user puts Del on
// importFolder and both have actions, applicationDel's action loses it. Its defaults stay
// untouched, so it gets Del back at the first apply after importFolder has let it go.
const DefaultRow kDefaultRows[] = {
    {1, "importFile", "Import File", nullptr, QKeySequence::Open},
    {2, "importRecentFile", "Import Recent File", "Ctrl+Meta+O"},
    {3, "importFolder", "Import Folder", ""},
    {4, "newProject", "New Project", nullptr, QKeySequence::New},
    {5, "openProject", "Open Project", "Ctrl+Shift+O"},
    {6, "openRecentProject", "Open Recent Project", "Ctrl+Meta+Shift+O"},
    {7, "saveProject", "Save Project", nullptr, QKeySequence::Save},
    {8, "saveProjectAs", "Save Project As", "Ctrl+Shift+S"},
    {9, "exportToFile", "Export to File", "Ctrl+E"},
    {10, "saveSourceAs", "Save Source As", "", {}, nullptr, Disabled},
    {11, "replaceSource", "Replace Source", "", {}, nullptr, Disabled},
    {12, "captureToClipboard", "Capture to Clipboard", "Ctrl+C"},
    {13, "captureToFolder", "Capture to Folder", "Ctrl+Shift+C"},
    {14, "showInFolder", "Show in Folder", "", {}, nullptr, Disabled},
    {15, "openNewInstance", "Open New Instance", ""},
    {16, "exit", "Exit", nullptr, QKeySequence::Quit},
    {17, "undo", "Undo", nullptr, QKeySequence::Undo},
    {18, "redo", "Redo", nullptr, QKeySequence::Redo},
    {19, "rangeStartToCurrent", "Range Start to Current", ","},
    {20, "rangeEndToCurrent", "Range End to Current", "."},
    {21, "resetRange", "Reset Range", "Ctrl+P"},
    {22, "goToFrame", "Go To Frame", "Ctrl+Shift+H"},
    {23, "toggleTcFrameOffsetOverride", "Toggle TC Frame Offset Override", ""},
    {24, "editTcFrameOffsetOverride", "Edit TC Frame Offset Override", ""},
    {25, "resetTcFrameOffsetOverride", "Reset TC Frame Offset Override", ""},
    {26, "toggleAlwaysOnTop", "Toggle Always on Top", "Ctrl+K"},
    {27, "showProjectSettings", "Show Project Settings", "Ctrl+Alt+P"},
    {28, "showPreferences", "Show Preferences", "Ctrl+,"},
    {29, "playPause", "Play/Pause", "Space"},
    {30, "playPauseBookmarksOnly", "Play/Pause (Bookmarks Only)", "Alt+Space"},
    {31, "playForwards", "Play Forwards/Pause", "L"},
    {32, "playBackwards", "Play Backwards/Pause", "J"},
    {33, "pause", "Pause", "K"},
    {34, "stepForwards", "Step Forwards", "Right"},
    {35, "stepBackwards", "Step Backwards", "Left"},
    {36, "multiStepForwards", "Multi-Step Forwards", "Alt+Right"},
    {37, "multiStepBackwards", "Multi-Step Backwards", "Alt+Left"},
    {38, "seekStart", "Go to Start", "Home"},
    {39, "seekEnd", "Go to End", "End"},
    {40, "seekRangeStart", "Go to Range Start", "Ctrl+Left"},
    {41, "seekRangeEnd", "Go to Range End", "Ctrl+Right"},
    {42, "seekPreviousEdit", "Go to Previous Edit", "Shift+Left"},
    {43, "seekNextEdit", "Go to Next Edit", "Shift+Right"},
    {44, "cycleLoopState", "Cycle Loop State", "Ctrl+L"},
    {45, "toggleLoopDelay", "Toggle Loop Delay", ""},
    {46, "showLoopOptions", "Show Loop Options", ""},
    {47, "toggleLoopOnStepScrub", "Toggle Loop on Step/Scrub", "Ctrl+Shift+;"},
    {48, "toggleLoopStepScrubToRange", "Toggle Loop Step/Scrub to Range", ""},
    {49, "toggleLockStepScrubToRange", "Toggle Lock Step/Scrub to Range", ""},
    {50, "toggleAutoplay", "Toggle Autoplay", "Ctrl+A"},
    {51, "playbackSpeedNormal", "Playback Speed Normal", "0"},
    {52, "playbackSpeedHalf", "Playback Speed Half", "9"},
    {53, "playbackSpeedQuarter", "Playback Speed Quarter", "8"},
    {54, "playbackSpeedCustom", "Playback Speed Custom", "Ctrl+Alt+0"},
    {55, "togglePlaybackSpeed", "Toggle Playback Speed", "Ctrl+0"},
    {56, "increasePlaybackSpeed", "Increase Playback Speed", "+", {}, "="},
    {57, "decreasePlaybackSpeed", "Decrease Playback Speed", "-"},
    {58, "toggleAudioScrub", "Toggle Audio Scrub", "Ctrl+Shift+A"},
    {59, "increaseVolume", "Increase Volume", "Shift+Up"},
    {60, "decreaseVolume", "Decrease Volume", "Shift+Down"},
    {61, "toggleMute", "Toggle Mute", "Ctrl+M"},
    {62, "toggleViewerAOverB", "Toggle Viewer A/B", "Ctrl+V"},
    {63, "toggleViewerHorizontal", "Toggle Viewer Horizontal", "Ctrl+Shift+V"},
    {64, "toggleViewerVertical", "Toggle Viewer Vertical", "Ctrl+Alt+V"},
    {65, "toggleViewerGrid", "Toggle Viewer Grid", ""},
    {66, "annotationsOn", "Annotations On", ""},
    {67, "annotationsOffDuringPlayback", "Annoations Off During Playback", ""},
    {68, "annotationsOff", "Annoatations Off", ""},
    {69, "toggleViewerTransparency", "Toggle Viewer Transparency", "Ctrl+G"},
    {70, "viewerTransparencyOff", "Viewer Transparency Off", ""},
    {71, "viewerTransparency25", "Viewer Transparency 25", ""},
    {72, "viewerTransparency50", "Viewer Transparency 50", ""},
    {73, "viewerTransparency75", "Viewer Transparency 75", ""},
    {74, "viewerTransparency100", "Viewer Transparency 100", ""},
    {75, "cycleViewerBackground", "Cycle Viewer Background", "Ctrl+Shift+G"},
    {76, "viewerBackgroundBlack", "Viewer Background Black", ""},
    {77, "viewerBackgroundMedium", "Viewer Background Medium", ""},
    {78, "viewerBackgroundLight", "Viewer Background Light", ""},
    {79, "viewerBackgroundWhite", "Viewer Background White", ""},
    {82, "toggleOverlay", "Toggle Overlay", "Ctrl+Shift+D"},
    {83, "overlayOff", "Overlay Off", ""},
    {84, "overlaySafeArea", "Overlay Safe Area", ""},
    {85, "overlayGrid", "Overlay Grid", ""},
    {86, "overlayCenter", "Overlay Center", ""},
    {87, "overlayPhiGrid", "Overlay Phi Grid", ""},
    {88, "overlayDynamicSymmetry", "Overlay Dynamic Symmetry", ""},
    {89, "overlayImage", "Overlay Image", ""},
    {90, "overlayCustom", "Overlay Custom", ""},
    {91, "overlayOptions", "Overlay Options", ""},
    {92, "overlayEditCustom", "Overlay Edit Custom", "Ctrl+Alt+K"},
    {80, "toggleHudVisibility", "Toggle HUD Visibility", ""},
    {81, "showHudOptions", "Show Hud Options", ""},
    {93, "toggleABWipe", "Toggle A/B Wipe", "W"},
    {94, "resetABWipe", "Reset A/B Wipe", "Ctrl+Shift+W"},
    {95, "toggleABWipeSnap", "Toggle A/B Wipe Snap", ""},
    {96, "toggleABWipeSnapGuides", "Toggle A/B Wipe Snap Guides", ""},
    {97, "resizeToOriginal", "Resize to Original", "Ctrl+1"},
    {98, "resizeToHalf", "Resize to Half", "Ctrl+2"},
    {99, "resizeToQuarter", "Resize to Quarter", "Ctrl+3"},
    {100, "resizeToDouble", "Resize to Double", "Ctrl+Shift+2"},
    {101, "toggleFullscreen", "Toggle Fullscreen", "Ctrl+Meta+F"},
    {102, "zoomIn", "Zoom In", "Ctrl++", {}, "Ctrl+="},
    {103, "zoomOut", "Zoom Out", "Ctrl+-"},
    {104, "panUp", "Pan Up", "Ctrl+Shift+Up"},
    {105, "panDown", "Pan Down", "Ctrl+Shift+Down"},
    {106, "panLeft", "Pan Left", "Ctrl+Shift+Left"},
    {107, "panRight", "Pan Right", "Ctrl+Shift+Right"},
    {108, "togglePanZoom", "Toggle Pan/Zoom", "\\"},
    {109, "resetPanZoom", "Reset Pan/Zoom", "Ctrl+\\"},
    {110, "flipHorizontal", "Flip Horizontal", "Ctrl+X"},
    {111, "flipVertical", "Flip Vertical", "Ctrl+Shift+X"},
    {112, "rotateCW", "Rotate CW", "Ctrl+Shift+M"},
    {113, "rotateCCW", "Rotate CCW", "Ctrl+Shift+N"},
    {114, "resetFlipRotate", "Reset Flip/Rotate", "Ctrl+Alt+Shift+X"},
    {115, "toggleBookmark", "Toggle Bookmark", "F"},
    {116, "toggleRangeBookmark", "Toggle Range Bookmark", "R"},
    {120, "removeEmptyBookmarks", "Remove Empty Bookmarks", "", {}, nullptr, Fixed},
    {121, "removeBookmarks", "Remove Bookmarks", ""},
    {122, "removeBookmarksInRange", "Remove Bookmarks in Range", ""},
    {123, "removeRangeBookmarks", "Remove Range Bookmarks", ""},
    {124, "clearAllBookmarks", "Clear All Bookmarks", ""},
    {125, "previousBookmark", "Previous Bookmark", "["},
    {126, "nextBookmark", "Next Bookmark", "]"},
    {127, "toggleCycleBookmarksInRange", "Toggle Cycle Bookmarks in Range", ""},
    {128, "previousRangeBookmark", "Previous Range Bookmark", "Ctrl+["},
    {129, "nextRangeBookmark", "Next Range Bookmark", "Ctrl+]"},
    {130, "addEditNote", "Add/Edit Note", "Ctrl+W"},
    {131, "deleteCurrentNote", "Delete Current Note", ""},
    {132, "deleteAllNotes", "Delete All Notes", ""},
    {133, "importNotes", "Import Notes", ""},
    {134, "exportNotes", "Export Notes", ""},
    {135, "cycleBookmarkFilters", "Cycle Bookmark Filters", ""},
    {136, "bookmarkFilterOff", "Bookmark Filter Off", ""},
    {137, "bookmarkFilterAnnotations", "Bookmark Filter Annotations", ""},
    {138, "cycleBookmarkFilterNotes", "Cycle Bookmark Filter Notes", ""},
    {139, "swapABTimelines", "Swap A/B Timelines", "Ctrl+T"},
    {140, "clearAllViewerTimelines", "Clear All Viewer Timelines", ""},
    {141, "swapTimeControls", "Swap Time Controls", "Ctrl+Shift+T"},
    {142, "toggleGlobalTimeControl", "Toggle Time Control", "F2"},
    {143, "toggleRangeTimeControl", "Toggle Range Time Control", "F3"},
    {144, "togglePlaybackControls", "Toggle Playback Controls", "F4"},
    {145, "toggleViewerControls", "Toggle Viewer Controls", "F5"},
    {146, "toggleMenuBar", "Toggle Menu Bar", "F6"},
    {147, "toggleSideBar", "Toggle Side Bar", "Ctrl+B"},
    {149, "toggleNotes", "Toggle Notes", "Ctrl+Shift+B"},
    {148, "moveSideBar", "Move Side Bar", ""},
    {150, "toggleAnnotationTools", "Toggle Annotation Tools", "F8"},
    {151, "toggleMediaInfo", "Toggle Media Info", "F9"},
    {152, "toggleConsole", "Toggle Console", "F10"},
    {153, "showMayaTools", "Show Maya Tools", "Ctrl+Alt+M"},
    {154, "activatePencil", "Activate Pencil", "P"},
    {155, "activateLaserPointer", "Activate Laser Pointer", "B"},
    {156, "activateEraser", "Activate Eraser", "E"},
    {157, "activateText", "Activate Text", "T"},
    {158, "activateArrow", "Activate Arrow", "A"},
    {159, "activateEllipse", "Activate Ellipse", "O"},
    {160, "activateRectangle", "Activate Rectangle", "U"},
    {161, "activateEyedropper", "Activate Eyedropper", "I"},
    {162, "increaseToolSize", "Increase Tool Size", ""},
    {163, "decreaseToolSize", "Decrease Tool Size", ""},
    {164, "toggleBgFill", "Toggle Annotation BG Fill", ""},
    {165, "bgFillOff", "Annotation BG Fill Off", ""},
    {166, "bgFill25", "Annotation BG Fill 25%", ""},
    {167, "bgFill50", "Annotation BG Fill 50%", ""},
    {168, "bgFill75", "Annotation BG Fill 75%", ""},
    {169, "bgFill100", "Annotation BG Fill 100%", ""},
    {170, "selectBgFillColor", "Annotation Select BG Fill Color", ""},
    {117, "cutAnnotation", "Cut Annotation", "Shift+X"},
    {118, "copyAnnotation", "Copy Annotation", "Shift+C"},
    {119, "pasteAnnotation", "Paste Annotation", "Shift+V"},
    {171, "toggleHoldAnnotations", "Toggle Hold Annotations", "H"},
    {172, "toggleGhosting", "Toggle Ghosting", "G"},
    {173, "toggleActiveLayer", "Toggle Active Layer", ""},
    {174, "clearForegroundLayer", "Clear Foreground Layer", ""},
    {175, "clearBackgroundLayer", "Clear Background Layer", ""},
    {176, "clearActiveLayer", "Clear Active Layer", ""},
    {177, "removeAllAnnotationFrames", "Remove All Annotation Frames", ""},
    {178, "openDocumentation", "Open Documentation", ""},
    {179, "applicationEsc", "Application", "Esc", {}, nullptr, Fixed},
    {180, "applicationDel", "Application", "Del", {}, nullptr, Fixed},
};

} // namespace

// Appends without clearing, so it must run once, on an empty table. A second run would add every
// command again; look-ups by id would find the first copies only, while saving would write each
// name twice, the later copy winning.
void KeyBindingManager::BuildDefaultBindings()
{
    for (const DefaultRow& row : kDefaultRows) {
        // The standard-key constructor takes just the platform's first shortcut for that key and
        // gives an empty sequence where there is none, as for Quit on Windows. Such a command
        // starts without a shortcut but stays editable.
        const QKeySequence shortcut = row.keys ? QKeySequence::fromString(QLatin1String(row.keys), QKeySequence::PortableText)
                                               : QKeySequence(row.standardKey);
        // QLatin1String takes each byte as one character, so names and titles in the table must
        // keep to plain ASCII; UTF-8 letters beyond it would come out garbled.
        KeyBinding* binding = AddBinding(row.id, QLatin1String(row.name), QLatin1String(row.title), shortcut,
                                         row.kind == Fixed, row.kind != Disabled);
        // The first shortcut is already in both lists here, so the second lands behind it. For
        // zoomIn the lists become "Ctrl++" and "Ctrl+=", and GetShortcut, which returns the first,
        // shows "Ctrl++" in tool tips.
        if (row.secondKeys) {
            const QKeySequence second = QKeySequence::fromString(QLatin1String(row.secondKeys), QKeySequence::PortableText);
            // Needed in the defaults as well as in the current list: loading copies the defaults
            // for a command the file does not mention, and zoomIn would otherwise lose "Ctrl+=" at
            // that point.
            binding->defaultShortcuts.append(second);
            binding->shortcuts.append(second);
        }
    }
}
