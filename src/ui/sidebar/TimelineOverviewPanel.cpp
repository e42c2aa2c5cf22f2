/*
 * Hosts the clip list and colours its rows by playback position and source error. Video frames and
 * list rebuilds both lead to UpdateHighlightedSource, which ignores outputs other than the primary
 * timeline's and recolours when the playing clip's row differs from highlightedRow. That field is
 * the shared state: a rebuild sets it to -2 so that the next matching call recolours the new rows.
 * The move, sort and delete slots go straight to the list, and file drops leave as a signal with a
 * track index added.
 */
#include "ui/sidebar/TimelineOverviewPanel.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/TimelineOverviewListWidget.h"

#include <QVBoxLayout>

TimelineOverviewPanel::TimelineOverviewPanel(ProjectManager* projectManager, QWidget* parent)
    : QWidget(parent)
    , projectManager(projectManager)
    , avManager(projectManager->GetAvManager())
{
    clipList = new TimelineOverviewListWidget(projectManager, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(clipList);

    using P = TimelineOverviewPanel;
    using L = TimelineOverviewListWidget;
    connect(avManager, &AvManager::VideoFrameChanged, this, &P::UpdateHighlightedSource);
    connect(clipList, &L::ListRefreshed, this, &P::OnListRefreshed);
    connect(clipList, &L::InsertFilesAtIndexRequested, this, &P::OnInsertFilesAtIndexRequested);
    connect(clipList, &L::DragInProgressStateChanged, this, &P::DragInProgressStateChanged);
    connect(clipList, &L::FocusChanged, this, &P::FocusChanged);
}

void TimelineOverviewPanel::MoveSelectedUp()
{
    clipList->MoveSelectedUp();
}

void TimelineOverviewPanel::MoveSelectedDown()
{
    clipList->MoveSelectedDown();
}

void TimelineOverviewPanel::SortAscending()
{
    clipList->SortClips(true);
}

void TimelineOverviewPanel::SortDescending()
{
    clipList->SortClips(false);
}

void TimelineOverviewPanel::DeleteSelected()
{
    clipList->DeleteSelected();
}

void TimelineOverviewPanel::DeleteSelectedIfFocused()
{
    if (hasFocus() || clipList->hasFocus())
        clipList->DeleteSelected();
}

void TimelineOverviewPanel::OnInsertFilesAtIndexRequested(const QList<QUrl>& urls, const QUuid& timelineItemId,
                                                          int index)
{
    emit InsertFilesAtIndexRequested(urls, timelineItemId, 0, index);
}

void TimelineOverviewPanel::OnListRefreshed(int outputId)
{
    // Rebuilt rows still need their colours. Resetting to -1 instead would skip them when no
    // timeline is primary, since the wanted row is then -1 too.
    highlightedRow = -2;
    const Timeline* primary = avManager->GetPrimaryTimeline();
    if (primary && primary->GetOutputId() != outputId)
        return; // the next video frame refreshes
    UpdateHighlightedSource(outputId);
}

void TimelineOverviewPanel::UpdateHighlightedSource(int outputId)
{
    const Timeline* primary = avManager->GetPrimaryTimeline();
    if (primary && outputId != primary->GetOutputId())
        return;
    const int wanted = primary ? primary->GetPlaybackClipIndex() : -1;
    // Frames arrive far more often than the playing clip changes, so an unchanged row skips the
    // pass over all items.
    if (wanted == highlightedRow)
        return;
    highlightedRow = wanted;
    RefreshHighlightedSource();
}

void TimelineOverviewPanel::RefreshHighlightedSource()
{
    const QPalette& palette = clipList->palette();
    const QBrush text(palette.color(QPalette::Text), Qt::SolidPattern);
    const QBrush base(palette.color(QPalette::Base), Qt::SolidPattern);
    const QBrush red(Qt::red, Qt::SolidPattern);
    const QBrush highlightText(Qt::white, Qt::SolidPattern);
    const QBrush highlightBase(palette.color(QPalette::AlternateBase), Qt::SolidPattern);
    for (int i = 0; i < clipList->count(); ++i) {
        QListWidgetItem* item = clipList->item(i);
        // The highlight wins over the error red; with the setting off, the playing clip is
        // coloured like the rest. Every row is set again, which also clears the previous
        // highlight.
        if (i == highlightedRow && settings::highlightCurrentSourceInTimelinePanel) {
            item->setForeground(highlightText);
            item->setBackground(highlightBase);
        } else {
            const bool error = item->data(TimelineOverviewListWidget::ClipSourceErrorRole).toBool();
            item->setForeground(error ? red : text);
            item->setBackground(base);
        }
    }
}

void TimelineOverviewPanel::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The panel has no keyboard handling of its own, so the focus goes on to the list.
    clipList->setFocus(Qt::OtherFocusReason);
}

void TimelineOverviewPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit VisibilityChanged(true);
}
