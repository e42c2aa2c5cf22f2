#pragma once

#include "ui/controls/OverlayComposition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

class ProjectManager;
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

// Internal drag-and-drop types of the project tree: rows moved inside the
// tree, a dragged folder, dragged timelines and sources. All three carry the
// same payload, written by EncodeProjectItemIds.
inline const QString projectViewInternalMimeType = QStringLiteral("brannoch/project-view-internal");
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

// The project-view payload: a QList<QUuid> as QDataStream writes it (default
// version, big-endian): a 4-byte count N, then N ids of 16 bytes each.
QByteArray EncodeProjectItemIds(const QList<QUuid>& ids);
// Any program can offer these types, so a payload is read only when it is
// exactly 4 + 16 * N bytes with 1 <= N <= maxCount; anything else gives an
// empty list (nothing is reserved from the count before the size is known).
QList<QUuid> DecodeProjectItemIds(const QByteArray& data, qsizetype maxCount);
// The same, checked against the open project: N at most the project's item
// count, ids the project does not know dropped. Empty without a project.
// Costs one pass over the project tree: decode once per drag.
QList<QUuid> DecodeProjectItemIds(const QByteArray& data, const ProjectManager* projectManager);

// The first top-level widget (in Qt's order) that is a QMainWindow, or null.
QMainWindow* FindMainWindow();

// A parentless 1-pixel sunken line; the layout that takes it owns it.
QFrame* CreateHorizontalSeparator(); // fixed height 1
QFrame* CreateVerticalSeparator();   // fixed width 1, fixed height 20

} // namespace UiGlobals
