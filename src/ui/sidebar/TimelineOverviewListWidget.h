#pragma once

#include "timeline/Timeline.h"

#include <QListWidget>
#include <QPointer>
#include <QUrl>
#include <QUuid>

class ProjectManager;
class QAction;

// The clip list of the timeline section's "Sources" tab: one row per clip of
// the primary timeline's master track, in track order. Reorders, sorts and
// deletes clips, seeks to a clip, sets the playback range and adds bookmarks
// from the selection, and takes drops of its own clips (reorder), project
// sources (insert) and media files (handed on as a request). Every edit goes
// through the project manager; the list is rebuilt whenever the timeline
// reports an update.
//
// The followed timeline is held weakly: the engine may hand over a timeline
// that is deleted before the next change reaches the list.
//
// GUI thread only.
class TimelineOverviewListWidget : public QListWidget
{
    Q_OBJECT

public:
    // Item data roles of every clip row.
    enum Role {
        ClipIdRole = Qt::UserRole,      // QUuid
        ClipIndexRole,                  // int, the row at build time
        ClipStartTimeRole,              // qint64, microseconds
        ClipEndTimeRole,                // qint64, microseconds, inclusive
        ClipStartFrameRole,             // int
        ClipEndFrameRole,               // int, inclusive
        ClipSourceErrorRole,            // bool
    };

    // The type of a drag of the list's own clips; its payload is empty (the
    // dragged clips are the selected rows), so only this list's drags count.
    static const QString internalMimeType;

    TimelineOverviewListWidget(ProjectManager* projectManager, QWidget* parent = nullptr);

    Timeline* GetTimeline() const { return primaryTimeline; }

    void SetPrimaryTimeline(Timeline* timeline, bool primaryTimelineCleared);
    void Rebuild();
    void MoveSelectedUp();
    void MoveSelectedDown();
    void SortClips(bool ascending);
    void SortFromSender();
    void DeleteSelected();
    void GoToSelected();
    void SetRangeFromSender();
    void AddClipFrameBookmarksFromSender();
    void AddSelectedRangeBookmark();
    void AddSelectedClipsRangeBookmarks();
    void ShowContextMenu(const QPoint& pos);

    // The thirteen actions, in creation order ("Move Up" .. "Selected Clips").
    const QList<QAction*>& GetActions() const { return actions; }
    int GetDropRow() const { return dropRow; }
    bool IsDragActive() const { return dragActive; }
    int GetDropIndicatorY() const { return dropIndicatorY; }

signals:
    void InsertFilesAtIndexRequested(const QList<QUrl>& urls, const QUuid& timelineItemId, int index);
    void ListRefreshed(int outputId);
    void DragInProgressStateChanged(bool dragInProgress);
    void FocusChanged(bool hasFocus);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    enum ActionIndex {
        MoveUpAction, MoveDownAction, AscendingAction, DescendingAction, DeleteAction, GoToAction,
        RangeToSelectedAction, RangeStartToSelectedAction, RangeEndToSelectedAction,
        StartFramesAction, EndFramesAction, SelectedRangeAction, SelectedClipsAction, ActionCount
    };

    QList<QListWidgetItem*> GetSelectedItemsByRow() const;
    QList<QUuid> GetSelectedClipIds() const;
    QList<QUuid> GetAllClipIds() const;
    void SelectClipsById(const QList<QUuid>& ids);
    bool GetSelectedFrameSpan(int& startFrame, int& endFrame) const;
    bool AcceptsMimeData(const QDropEvent* event) const;
    // Only a drag this list started may carry the internal type.
    bool IsOwnDrag(const QDropEvent* event) const;
    // The dropped URLs that name media files (a single folder expanded).
    static QList<QUrl> MediaUrls(const QMimeData* mimeData);
    // The ids stored as the timeline's new clip order, then reselected.
    void StoreOrder(const QList<QUuid>& order, const QList<QUuid>& selected);
    void SeekToSelected();
    void UpdateDropRow(const QPoint& pos);

    ProjectManager* projectManager = nullptr; // not owned
    QPointer<Timeline> primaryTimeline;
    bool followingTimeline = false; // the last change named a timeline
    QList<QAction*> actions;        // children of the list
    bool dragActive = false;
    int dropIndicatorY = 0;
    int dropRow = -1; // -1: after the last row
    QList<QUuid> dragIds; // project-view ids of the drag over the list, checked on entering
    bool contextMenuOpen = false;
};
