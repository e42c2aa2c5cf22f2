#pragma once

#include <QWidget>

class ProjectManager;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class TimelineOverviewPanel;
class TimelinePropertiesPanel;

// The timeline section's content: a tab widget with "Sources" (the clip
// list, shown only while an edited timeline is primary) and "Properties".
// The Sources tab comes back as the current tab only if it was current when
// a source timeline hid it.
//
// GUI thread only.
class TimelinePanel : public QWidget
{
    Q_OBJECT

public:
    TimelinePanel(ProjectManager* projectManager, QWidget* parent = nullptr);

    TimelineOverviewPanel* GetTimelineOverviewPanel() const { return overviewPanel; }
    TimelinePropertiesPanel* GetTimelinePropertiesPanel() const { return propertiesPanel; }
    QTabWidget* GetTabWidget() const { return tabWidget; }

signals:
    void TimelineNameChanged(const QString& name);

public slots:
    void MoveSelectedUp();
    void MoveSelectedDown();
    void SortAscending();
    void SortDescending();
    void DeleteSelected();
    void OnTimelineNameChanged(const QString& name, bool showOverviewPanel);
    void SetFocusAtIndex(int index);

protected:
    void focusInEvent(QFocusEvent* event) override;
    // Follows the properties panel's layout changes (rows shown or hidden)
    // to keep its scroll area as wide as its widest row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabWidget* tabWidget = nullptr;
    TimelineOverviewPanel* overviewPanel = nullptr;
    TimelinePropertiesPanel* propertiesPanel = nullptr;
    QScrollArea* propertiesScrollArea = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    bool sourcesTabWasCurrent = false;
};
