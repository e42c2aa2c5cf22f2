#pragma once

#include "ui/controls/OverlayComposition.h"

#include <QString>

class QFrame;
class QMainWindow;

// Small process-wide pieces shared by widgets of several control strips, the
// viewer and the side bar: the main-window lookup, the separator factories,
// the internal drag-and-drop type names, the frame state published for the
// heads-up display and the two overlay composition records.
//
// Every variable is defined here once for the whole process (inline) and is
// used on the GUI thread only; nothing is locked. Engine and decoder threads
// never touch them.
namespace UiGlobals {

// Internal drag-and-drop types. The payload is a QList<QUuid> written with
// QDataStream (default version): a dragged folder, or dragged timelines and
// sources, of the project tree.
inline const QString projectViewFolderMimeType = QStringLiteral("brannoch/project-view-folder");
inline const QString projectViewTimelinesMimeType = QStringLiteral("brannoch/project-view-timelines");
// Declared with the two above; no drag uses them.
inline const QString timelineOverviewClipsMimeType = QStringLiteral("brannoch/timeline_overview_clips");
inline const QString timelineEditorMoveClipsMimeType = QStringLiteral("brannoch/timeline_editor_move_clips");

// Frame state for the heads-up display. The global time bar writes the text
// (empty unless it shows seconds or timecode) and the number it displays on
// every playback frame change; the viewer writes the file index (-1 none)
// and the picture type letter (0 none) of each primary frame it shows.
inline QString displayedFrameText;
inline int displayedFrameNumber = 0;
inline int primaryVideoFrameFileIndex = -1;
inline char primaryVideoFramePictureTypeChar = 0;

// The custom overlay as read from or edited into its file, and what the
// overlay painters draw. Both start with the record's initial values.
inline OverlayComposition customOverlayComposition;
inline OverlayComposition activeOverlayComposition;

inline const QString defaultOverlayName = QStringLiteral("Default");
// "%1/%2.overlay" in the overlay folder, set when the viewer overlay is made.
inline QString defaultOverlayFilePath;

// The first top-level widget (in Qt's order) that is a QMainWindow, or null.
QMainWindow* FindMainWindow();

// A parentless 1-pixel sunken line; the layout that takes it owns it.
QFrame* CreateHorizontalSeparator(); // fixed height 1
QFrame* CreateVerticalSeparator();   // fixed width 1, fixed height 20

} // namespace UiGlobals
