#pragma once

#include <QList>
#include <QUrl>
#include <QUuid>
#include <QWidget>

class AvManager;
class ProjectManager;
class TimelineOverviewListWidget;

// The "Sources" tab of the timeline section: the clip list, its forwarded
// signals, and the row colours: the clip under the playback time of the
// primary output highlighted (when the preference is on), clips whose source
// has an error in red.
//
// GUI thread only.
class TimelineOverviewPanel : public QWidget
{
    Q_OBJECT

public:
    TimelineOverviewPanel(ProjectManager* projectManager, QWidget* parent = nullptr);

    TimelineOverviewListWidget* GetClipList() const { return clipList; }
    int GetHighlightedRow() const { return highlightedRow; }
    // The list's DeleteSelected when the panel or the list has the focus.
    void DeleteSelectedIfFocused();

signals:
    void InsertFilesAtIndexRequested(const QList<QUrl>& urls, const QUuid& timelineItemId, int trackIndex,
                                     int clipIndex);
    void DragInProgressStateChanged(bool dragInProgress);
    void VisibilityChanged(bool visible);
    void FocusChanged(bool hasFocus);

public slots:
    void MoveSelectedUp();
    void MoveSelectedDown();
    void SortAscending();
    void SortDescending();
    void DeleteSelected();
    void OnInsertFilesAtIndexRequested(const QList<QUrl>& urls, const QUuid& timelineItemId, int index);
    void OnListRefreshed(int outputId);
    void UpdateHighlightedSource(int outputId);
    void RefreshHighlightedSource();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ProjectManager* projectManager = nullptr; // not owned
    AvManager* avManager = nullptr;           // not owned
    TimelineOverviewListWidget* clipList = nullptr;
    int highlightedRow = -1; // -1 none, -2 forces the next refresh
};
