/*
 * Puts the timeline panel into a collapsible side bar section with a row of header buttons. The
 * buttons come from a table that pairs an icon and a tool tip with a TimelinePanel operation, and
 * the constructor registers one command for each. Visibility signals from the clip list and the
 * Properties page lead to UpdateExpandedState, which decides whether the buttons can act and
 * stores the expanded state in the settings. Mouse focus on the section may run a header command
 * before the focus moves on to the panel.
 */
#include "ui/sidebar/TimelineViewWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"
#include "ui/controls/IconImage.h"
#include "ui/sidebar/TimelineOverviewPanel.h"
#include "ui/sidebar/TimelinePanel.h"
#include "ui/sidebar/TimelinePropertiesPanel.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

struct ButtonRow {
    const char* icon;
    const char* toolTip;
    void (TimelinePanel::*operation)();
};

// QT_TRANSLATE_NOOP only marks the text for translation; tr() in the constructor does the lookup.
// Its context must stay equal to the class name, or the lookup finds nothing. The buttons are
// added in table order.
const ButtonRow buttonRows[] = {
    {":/icons/move_up.png", QT_TRANSLATE_NOOP("TimelineViewWidget", "Move Up"), &TimelinePanel::MoveSelectedUp},
    {":/icons/move_down.png", QT_TRANSLATE_NOOP("TimelineViewWidget", "Move Down"), &TimelinePanel::MoveSelectedDown},
    {":/icons/sort_ascending.png", QT_TRANSLATE_NOOP("TimelineViewWidget", "Sort Ascending"), &TimelinePanel::SortAscending},
    {":/icons/sort_descending.png", QT_TRANSLATE_NOOP("TimelineViewWidget", "Sort Descending"), &TimelinePanel::SortDescending},
    {":/icons/delete.png", QT_TRANSLATE_NOOP("TimelineViewWidget", "Delete"), &TimelinePanel::DeleteSelected},
};

constexpr int buttonIconMargin = 3;

} // namespace

TimelineViewWidget::TimelineViewWidget(ProjectManager* projectManager, KeyBindingManager* keyBindings,
                                       QWidget* parent)
    : SideBarViewWidget(keyBindings, parent)
{
    // Lets a click on the section give it focus, which is what brings a mouse press to
    // focusInEvent.
    setFocusPolicy(Qt::ClickFocus);
    SetTitle(tr("TIMELINE"));
    timelinePanel = new TimelinePanel(projectManager);

    const QSize size = GetHeaderButtonSize();
    for (const ButtonRow& row : buttonRows) {
        FlatButton* button = FlatButton::Create(IconImage(QString::fromLatin1(row.icon), size), size,
                                                buttonIconMargin, tr(row.toolTip));
        button->setParent(this);
        AddHeaderButton(button);
        GetHeaderLayout()->addWidget(button);
        // The member pointer is copied into the lambda, while timelinePanel is read when the
        // command runs.
        AddHeaderCommand(button, [this, operation = row.operation] { (timelinePanel->*operation)(); });
    }
    GetContentLayout()->addWidget(timelinePanel);

    connect(timelinePanel, &TimelinePanel::TimelineNameChanged, this, &TimelineViewWidget::SetTitle);
    TimelineOverviewPanel* overview = GetTimelineOverviewPanel();
    connect(overview, &TimelineOverviewPanel::DragInProgressStateChanged, this, &TimelineViewWidget::SetPanelActive);
    // Queued: a press on a header button takes the focus off the list, and
    // unpinning the buttons at once would hide the pressed button in the
    // middle of its press (the system then drops its release).
    connect(overview, &TimelineOverviewPanel::FocusChanged, this, &TimelineViewWidget::SetPanelActive,
            Qt::QueuedConnection);
    connect(overview, &TimelineOverviewPanel::VisibilityChanged, this, &TimelineViewWidget::UpdateExpandedState);
    connect(GetTimelinePropertiesPanel(), &TimelinePropertiesPanel::VisibilityChanged, this,
            &TimelineViewWidget::UpdateExpandedState);
    // UpdateExpandedState overwrites this setting with the current state, so a call to it before
    // this line would lose the stored value.
    SetExpanded(settings::sideBarTimelineExpanded);
}

TimelineOverviewPanel* TimelineViewWidget::GetTimelineOverviewPanel() const
{
    return timelinePanel->GetTimelineOverviewPanel();
}

TimelinePropertiesPanel* TimelineViewWidget::GetTimelinePropertiesPanel() const
{
    return timelinePanel->GetTimelinePropertiesPanel();
}

void TimelineViewWidget::UpdateExpandedState()
{
    // Buttons only act on the clip list: not while Properties shows.
    if (timelinePanel && GetTimelinePropertiesPanel()->isVisible()) {
        SetHeaderButtonsEnabled(false);
    } else {
        SetHeaderButtonsEnabled(true);
        // If the pointer is already inside the section, no new enter event comes, so hovering is
        // checked directly.
        SetHeaderButtonsVisible(underMouse());
    }
    SideBarViewWidget::UpdateExpandedState();
    // Read after the base class has done its update, so the setting and the panel's visibility use
    // the same state.
    settings::sideBarTimelineExpanded = IsExpanded();
    if (timelinePanel)
        timelinePanel->setVisible(IsExpanded());
}

// Only focus gained by mouse runs a command; focus set by keyboard or by code must not trigger a
// button that happens to lie under the cursor. The command is also skipped while the clip list is
// hidden, since the buttons act on that list. The panel gets the focus last, after the command has
// run.
void TimelineViewWidget::focusInEvent(QFocusEvent* event)
{
    SideBarViewWidget::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason && GetTimelineOverviewPanel()->isVisible())
        RunHeaderCommandUnderCursor();
    timelinePanel->setFocus(Qt::OtherFocusReason);
}

// Together with leaveEvent this shows the header buttons only while the pointer is over the
// section, apart from what SetPanelActive and UpdateExpandedState decide.
void TimelineViewWidget::enterEvent(QEnterEvent* event)
{
    SideBarViewWidget::enterEvent(event);
    SetHeaderButtonsVisible(true);
}

void TimelineViewWidget::leaveEvent(QEvent* event)
{
    SideBarViewWidget::leaveEvent(event);
    SetHeaderButtonsVisible(false);
}
