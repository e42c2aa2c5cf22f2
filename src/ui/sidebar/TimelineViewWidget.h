#pragma once

#include "ui/sidebar/SideBarViewWidget.h"

#include <QList>

class FlatButton;
class KeyBindingManager;
class ProjectManager;
class TimelineOverviewPanel;
class TimelinePanel;
class TimelinePropertiesPanel;

// The side bar's timeline section: a collapsible section titled with the
// primary timeline's name, holding the timeline panel, with five header
// buttons acting on the clip list (move up, move down, sort ascending and
// descending, delete). The buttons show while the Sources tab does and the
// pointer is over the section or the clip list is focused or dragging.
//
// A press on a header button first reaches the section as a mouse focus-in
// (the buttons take no focus), which runs the button's operation; the
// button's own click then does not run it again. A click that brings no
// focus change runs it through the click alone.
//
// GUI thread only.
class TimelineViewWidget : public SideBarViewWidget
{
    Q_OBJECT

public:
    TimelineViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings, QWidget* parent = nullptr);

    TimelinePanel* GetTimelinePanel() const { return timelinePanel; }
    TimelineOverviewPanel* GetTimelineOverviewPanel() const;
    TimelinePropertiesPanel* GetTimelinePropertiesPanel() const;

    void UpdateExpandedState() override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TimelinePanel* timelinePanel = nullptr;
};
