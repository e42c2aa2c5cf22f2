/*
 * Puts the clip list and the scrolled properties panel into two tabs and shows or hides the clip
 * list's tab. Name changes from the properties panel drive this: OnTimelineNameChanged switches
 * the tab, remembers in sourcesTabWasCurrent whether it was in front, and passes the name on.
 * Focus goes to the page of a clicked tab, or to the clip list's page when the panel itself
 * receives it and that page is visible. The edit slots pass through to the clip list's panel.
 */
#include "ui/sidebar/TimelinePanel.h"

#include "ui/sidebar/TimelineOverviewPanel.h"
#include "ui/sidebar/TimelinePropertiesPanel.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Has to match the order of the addTab calls in the constructor.
constexpr int sourcesTab = 0;

} // namespace

TimelinePanel::TimelinePanel(ProjectManager* projectManager, QWidget* parent)
    : QWidget(parent)
{
    setStyleSheet(QStringLiteral("QTabWidget::pane { border: 0 }"));
    tabWidget = new QTabWidget(this);
    tabWidget->setTabPosition(QTabWidget::South);
    overviewPanel = new TimelineOverviewPanel(projectManager);
    propertiesPanel = new TimelinePropertiesPanel(projectManager);
    auto* scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setWidget(propertiesPanel);
    propertiesScrollArea = scrollArea;
    propertiesPanel->installEventFilter(this);
    tabWidget->addTab(overviewPanel, tr("Sources"));
    tabWidget->addTab(scrollArea, tr("Properties"));

    mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addWidget(tabWidget);

    connect(propertiesPanel, &TimelinePropertiesPanel::TimelineNameChanged, this,
            &TimelinePanel::OnTimelineNameChanged);
    connect(tabWidget, &QTabWidget::tabBarClicked, this, &TimelinePanel::SetFocusAtIndex);
}

// As wide as the panel's widest row beside the vertical scroll bar, so the
// side bar shows the panel without a horizontal scroll bar.
bool TimelinePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == propertiesPanel && event->type() == QEvent::LayoutRequest) {
        const int width = propertiesPanel->minimumSizeHint().width()
                          + propertiesScrollArea->verticalScrollBar()->sizeHint().width()
                          + 2 * propertiesScrollArea->frameWidth();
        // The minimum width grows but is not reduced here, so hiding a wide row leaves it as it
        // was. A 300-pixel hint, a 16-pixel scroll bar and a 1-pixel frame on both sides give 318.
        if (width > propertiesScrollArea->minimumWidth())
            propertiesScrollArea->setMinimumWidth(width);
    }
    return QWidget::eventFilter(watched, event);
}

void TimelinePanel::MoveSelectedUp()
{
    overviewPanel->MoveSelectedUp();
}

void TimelinePanel::MoveSelectedDown()
{
    overviewPanel->MoveSelectedDown();
}

void TimelinePanel::SortAscending()
{
    overviewPanel->SortAscending();
}

void TimelinePanel::SortDescending()
{
    overviewPanel->SortDescending();
}

void TimelinePanel::DeleteSelected()
{
    overviewPanel->DeleteSelected();
}

void TimelinePanel::OnTimelineNameChanged(const QString& name, bool showOverviewPanel)
{
    const bool sourcesShown = tabWidget->isTabVisible(sourcesTab);
    // Read before the tab is hidden, since hiding the current tab moves the current index to
    // another one. A repeated call with the tab already hidden skips this, so the remembered value
    // survives.
    if (sourcesShown && !showOverviewPanel)
        sourcesTabWasCurrent = tabWidget->currentIndex() == sourcesTab;
    tabWidget->tabBar()->setVisible(showOverviewPanel);
    tabWidget->setTabVisible(sourcesTab, showOverviewPanel);
    mainLayout->setContentsMargins(0, 0, 0, showOverviewPanel ? 2 : 4);
    if (showOverviewPanel && sourcesTabWasCurrent) {
        tabWidget->setCurrentIndex(sourcesTab);
        sourcesTabWasCurrent = false;
    }
    emit TimelineNameChanged(name);
}

void TimelinePanel::SetFocusAtIndex(int index)
{
    // Qt sends -1 for a click on the bar beside the tabs.
    if (index < 0)
        return;
    if (QWidget* widget = tabWidget->widget(index))
        widget->setFocus(Qt::OtherFocusReason);
}

void TimelinePanel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // With Properties in front or the Sources tab hidden, the panel keeps the focus itself.
    if (overviewPanel->isVisible())
        overviewPanel->setFocus(Qt::OtherFocusReason);
}
