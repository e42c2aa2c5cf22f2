#pragma once

#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>

class KeyBindingManager;
class ProjectManager;
class ProjectPanel;
class ProjectViewWidget;
class QSplitter;
class SideBarViewWidget;
class Timeline;
class TimelineViewWidget;

// Content of the main window's side-bar dock: the project view and the
// timeline view in a vertical splitter. A header dragged onto the other view
// reorders them, a double-click on a header collapses or expands its view
// (one view always stays open), and the headers' menu moves or hides the
// side bar. The order and sizes persist in the settings. It also relays the
// timeline properties' requests to the main window.
//
// Drags of "lumivane/sidebarview" are taken only from this widget's own
// drag. GUI thread only.
class SideBarWidget : public QWidget
{
    Q_OBJECT

public:
    static const QString viewMimeType; // "lumivane/sidebarview", one byte: the splitter index

    SideBarWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    void SaveState();
    void RestoreState();
    ProjectPanel* GetProjectPanel() const;
    void DeleteSelectedIfFocused();
    void RefreshTimelineHighlight();

    ProjectViewWidget* GetProjectView() const { return projectView; }
    TimelineViewWidget* GetTimelineView() const { return timelineView; }
    QSplitter* GetSplitter() const { return splitter; }
    QWidget* GetFiller() const { return filler; }
    int GetDropViewIndex() const { return dropViewIndex; }

signals:
    void SideBarVisibilityChangeRequested(bool visible);
    void MoveSideBarRequested(bool left);
    void TimelineNameChanged(const QString& name);
    void PlaybackRangeChangeRequested(int startFrame, int endFrame);
    void TimeControlFrameOffsetOverrideChangeRequested(int offsetValue, bool offsetEnabled);
    void PanZoomChangeRequested(QPointF panInterp, float zoomFactor, bool enabled);

public slots:
    void OnHideSideBarRequested();
    void OnMoveSideBarRequested();
    void OnExpandedStateChanged();
    void OnPrimaryTimelineChanged(Timeline* primaryTimeline, bool primaryTimelineCleared);
    void OnTimelineNameChanged(const QString& name);
    void OnPlaybackRangeChangeRequested(int startFrame, int endFrame);
    void OnTimeControlFrameOffsetOverrideChangeRequested(int offsetValue, bool offsetEnabled);
    void OnPanZoomChangeRequested(QPointF panInterp, float zoomFactor, bool enabled);
    void SetAudioTrack(int audioStreamInfoIndex);
    void SetAudioTrackBySender();
    void ShowContextMenu(const QPoint& pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateFiller();
    void UpdateDropTarget(const QDropEvent* event);
    void HideDropHighlights();
    // The dragged view's splitter index from a drag this widget started, or
    // -1 when the data is not exactly one byte naming a splitter widget.
    int DraggedIndex(const QDropEvent* event) const;
    SideBarViewWidget* ViewAt(int splitterIndex) const;

    QSplitter* splitter = nullptr;
    ProjectViewWidget* projectView = nullptr;
    TimelineViewWidget* timelineView = nullptr;
    QWidget* filler = nullptr;
    KeyBindingManager* keyBindings = nullptr; // not owned
    int dragViewIndex = -1;
    int dropViewIndex = -1;
    QPoint pressPosition;
};
