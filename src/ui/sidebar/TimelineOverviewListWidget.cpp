/*
 * Shows the clips of the primary timeline's master track as list rows and turns actions on the
 * selected rows into calls on the project manager or the engine. Rows are copies: each Rebuild
 * clears the list and stores a clip's id, times and frames in item roles, which the actions read
 * later. As items don't outlive a rebuild, selections are carried across by clip id. The actions
 * are created once, and several share a handler that tells them apart by sender.
 */
#include "ui/sidebar/TimelineOverviewListWidget.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "timeline/Track.h"
#include "ui/controls/ApplicationStyle.h"

#include <QAction>
#include <QScrollBar>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>

const QString TimelineOverviewListWidget::internalMimeType = QStringLiteral("brannoch/timeline-view-internal");

namespace {

// The order has to match the handlers array in the constructor and the action constants, as all
// are used with the same index. The texts are just marked for translation here; the constructor
// translates them.
const char* const actionTexts[] = {
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Move Up"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Move Down"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Ascending"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Descending"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Delete"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Go to Frame"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Range to Selected"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Range Start to Selected"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Range End to Selected"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Start Frame(s)"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "End Frame(s)"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Selected Range"),
    QT_TRANSLATE_NOOP("TimelineOverviewListWidget", "Selected Clips"),
};

} // namespace

TimelineOverviewListWidget::TimelineOverviewListWidget(ProjectManager* projectManager, QWidget* parent)
    : QListWidget(parent)
    , projectManager(projectManager)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setEnabled(false);
    // No selection background: a selected row shows by its text alone, in
    // a colour that reads on the list's base (the palette's highlighted
    // text is meant for the highlight and is black on the dark look).
    setStyleSheet(QStringLiteral("QListWidget {selection-background-color: transparent; selection-color: %1;}")
                      .arg(ApplicationStyle::SelectedTextOnBase(palette()).name()));

    connect(projectManager->GetAvManager(), &AvManager::PrimaryTimelineChanged, this,
            &TimelineOverviewListWidget::SetPrimaryTimeline);

    using L = TimelineOverviewListWidget;
    // A handler that appears more than once compares sender() with the entries of actions to learn
    // which of them was triggered.
    void (L::*const handlers[ActionCount])() = {
        &L::MoveSelectedUp, &L::MoveSelectedDown, &L::SortFromSender, &L::SortFromSender, &L::DeleteSelected,
        &L::GoToSelected, &L::SetRangeFromSender, &L::SetRangeFromSender, &L::SetRangeFromSender,
        &L::AddClipFrameBookmarksFromSender, &L::AddClipFrameBookmarksFromSender, &L::AddSelectedRangeBookmark,
        &L::AddSelectedClipsRangeBookmarks,
    };
    for (int i = 0; i < ActionCount; ++i) {
        auto* action = new QAction(tr(actionTexts[i]), this);
        connect(action, &QAction::triggered, this, handlers[i]);
        actions.append(action);
    }
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &L::ShowContextMenu);
}

void TimelineOverviewListWidget::SetPrimaryTimeline(Timeline* timeline, bool primaryTimelineCleared)
{
    // A followed timeline deleted meanwhile reads as null: a null change then
    // still counts, so the rows of a timeline that is gone are dropped.
    if (timeline == primaryTimeline.data() && (timeline || !followingTimeline))
        return;
    // Without this, updates of the former timeline would go on rebuilding the list. A deleted
    // timeline has already lost its connections.
    if (Timeline* old = primaryTimeline.data())
        disconnect(old, &Timeline::TimelineUpdated, this, &TimelineOverviewListWidget::Rebuild);
    primaryTimeline = timeline;
    // Remembers that a timeline was set even after the pointer has turned null by itself, which
    // the test at the top depends on.
    followingTimeline = timeline != nullptr;
    if (timeline)
        connect(timeline, &Timeline::TimelineUpdated, this, &TimelineOverviewListWidget::Rebuild);
    // A null timeline without the cleared flag leaves the present rows standing.
    if (timeline || primaryTimelineCleared)
        Rebuild();
}

void TimelineOverviewListWidget::Rebuild()
{
    clear();
    if (primaryTimeline) {
        const Track* track = primaryTimeline->GetMasterTrack();
        if (!track) {
            auto* item = new QListWidgetItem(tr("<track not found>"));
            // Disabled, so the user can't select the placeholder and start an action on it.
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            addItem(item);
        } else {
            for (int i = 0, n = track->GetClipCount(); i < n; ++i) {
                const Clip* clip = track->GetClip(i);
                if (!clip)
                    continue;
                auto* item = new QListWidgetItem(clip->GetName());
                item->setData(ClipIdRole, clip->GetId());
                // The position in the track, which runs ahead of the row once a null clip has been
                // skipped.
                item->setData(ClipIndexRole, i);
                item->setData(ClipStartTimeRole, qint64(clip->GetStartTime()));
                item->setData(ClipEndTimeRole, qint64(clip->GetEndTime()));
                item->setData(ClipStartFrameRole, clip->GetStartFrame());
                item->setData(ClipEndFrameRole, clip->GetEndFrame());
                item->setData(ClipSourceErrorRole, clip->HasSourceError());
                addItem(item);
            }
        }
    }
    // Sent for an empty list as well; the id is -1 when there is no timeline.
    emit ListRefreshed(primaryTimeline ? primaryTimeline->GetOutputId() : -1);
}

QList<QListWidgetItem*> TimelineOverviewListWidget::GetSelectedItemsByRow() const
{
    QList<QListWidgetItem*> items = selectedItems();
    // selectedItems promises no row order, yet the frame span relies on the first and last item
    // being the topmost and bottommost.
    std::sort(items.begin(), items.end(),
              [this](QListWidgetItem* a, QListWidgetItem* b) { return row(a) < row(b); });
    return items;
}

QList<QUuid> TimelineOverviewListWidget::GetSelectedClipIds() const
{
    QList<QUuid> ids;
    for (const QListWidgetItem* item : GetSelectedItemsByRow())
        ids.append(item->data(ClipIdRole).toUuid());
    return ids;
}

QList<QUuid> TimelineOverviewListWidget::GetAllClipIds() const
{
    QList<QUuid> ids;
    for (int i = 0; i < count(); ++i)
        ids.append(item(i)->data(ClipIdRole).toUuid());
    return ids;
}

void TimelineOverviewListWidget::SelectClipsById(const QList<QUuid>& ids)
{
    // Replaces the whole selection. Ids that no longer have a row are ignored.
    clearSelection();
    for (int i = 0; i < count(); ++i) {
        if (ids.contains(item(i)->data(ClipIdRole).toUuid()))
            item(i)->setSelected(true);
    }
}

bool TimelineOverviewListWidget::GetSelectedFrameSpan(int& startFrame, int& endFrame) const
{
    const QList<QListWidgetItem*> items = GetSelectedItemsByRow();
    if (items.isEmpty())
        return false;
    // Runs from the start of the topmost selected clip to the end of the bottommost, including
    // unselected clips between them. With clips 0-9, 10-19 and 20-29, selecting the first and
    // third gives 0-29. With no selection the arguments stay untouched, so callers must check the
    // result.
    startFrame = items.first()->data(ClipStartFrameRole).toInt();
    endFrame = items.last()->data(ClipEndFrameRole).toInt();
    return true;
}

void TimelineOverviewListWidget::StoreOrder(const QList<QUuid>& order, const QList<QUuid>& selected)
{
    // If the new order makes the timeline signal an update, Rebuild drops the selection. The
    // caller has collected the selected ids by value beforehand, so they can be selected again
    // afterwards.
    projectManager->SetClipOrder(primaryTimeline, order);
    SelectClipsById(selected);
}

void TimelineOverviewListWidget::MoveSelectedUp()
{
    // A selected top row blocks the move for the whole selection, so the rows keep their
    // distances.
    if (!primaryTimeline || count() == 0 || selectedItems().isEmpty() || item(0)->isSelected())
        return;
    QList<QUuid> order = GetAllClipIds();
    // Going from top to bottom moves a block as one: in A B C D with C and D selected, row 2 gives
    // A C B D and row 3 gives A C D B. Only the id list changes here, so isSelected still refers
    // to the old rows.
    for (int i = 1; i < count(); ++i) {
        if (item(i)->isSelected())
            order.swapItemsAt(i, i - 1);
    }
    StoreOrder(order, GetSelectedClipIds());
}

void TimelineOverviewListWidget::MoveSelectedDown()
{
    if (!primaryTimeline || count() == 0 || selectedItems().isEmpty() || item(count() - 1)->isSelected())
        return;
    QList<QUuid> order = GetAllClipIds();
    // The mirror of moving up, from bottom to top: in A B C D with A and B selected, row 1 gives A
    // C B D and row 0 gives C A B D.
    for (int i = count() - 2; i >= 0; --i) {
        if (item(i)->isSelected())
            order.swapItemsAt(i, i + 1);
    }
    StoreOrder(order, GetSelectedClipIds());
}

void TimelineOverviewListWidget::SortClips(bool ascending)
{
    if (!primaryTimeline || count() == 0)
        return;
    {
        // Keeps the widget's own signals quiet during the sort. The block ends before the order is
        // stored, so a ListRefreshed caused by that still gets out.
        const QSignalBlocker block(this);
        // Compares the rows' texts character by character, so "Shot 10" comes before "Shot 2" in
        // ascending order.
        sortItems(ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    projectManager->SetClipOrder(primaryTimeline, GetAllClipIds());
}

void TimelineOverviewListWidget::SortFromSender()
{
    if (sender() == actions[AscendingAction])
        SortClips(true);
    else if (sender() == actions[DescendingAction])
        SortClips(false);
}

void TimelineOverviewListWidget::DeleteSelected()
{
    if (!primaryTimeline)
        return;
    // The rows are collected first, because deleting clips can rebuild the list and invalidate its
    // indexes.
    QList<int> rows;
    for (const QModelIndex& index : selectedIndexes())
        rows.append(index.row());
    if (!rows.isEmpty())
        projectManager->DeleteClips(primaryTimeline, rows);
}

void TimelineOverviewListWidget::SeekToSelected()
{
    const QList<QListWidgetItem*> items = GetSelectedItemsByRow();
    if (items.isEmpty())
        return;
    AvManager* engine = projectManager->GetAvManager();
    // The pause, if the setting asks for it, comes before the time is changed.
    if (settings::pausePlaybackOnSeek)
        engine->Pause(DecodeBias::None);
    // Goes to the start of the topmost selected clip, using the time stored when the rows were
    // last built.
    engine->SetPlaybackTime(items.first()->data(ClipStartTimeRole).toLongLong(), false, false, false, true);
}

void TimelineOverviewListWidget::GoToSelected()
{
    SeekToSelected();
}

void TimelineOverviewListWidget::SetRangeFromSender()
{
    int start = 0;
    int end = 0;
    if (!primaryTimeline || !GetSelectedFrameSpan(start, end))
        return;
    // Replaces the end that is not to change with the timeline's current one. With 20-29 selected
    // and a range of 0-99, the start action gives 20-99, the end action 0-29 and the plain one
    // 20-29. Any other sender changes nothing.
    if (sender() == actions[RangeStartToSelectedAction])
        end = primaryTimeline->GetPlaybackRangeEndFrame();
    else if (sender() == actions[RangeEndToSelectedAction])
        start = primaryTimeline->GetPlaybackRangeStartFrame();
    else if (sender() != actions[RangeToSelectedAction])
        return;
    projectManager->SetPlaybackRange(primaryTimeline, start, end, -1, -1);
}

void TimelineOverviewListWidget::AddClipFrameBookmarksFromSender()
{
    if (!primaryTimeline)
        return;
    // The sender picks the role, and the rest is shared: for selected clips 0-9 and 20-29 the
    // start action collects 0 and 20, the end action 9 and 29.
    int role = 0;
    if (sender() == actions[StartFramesAction])
        role = ClipStartFrameRole;
    else if (sender() == actions[EndFramesAction])
        role = ClipEndFrameRole;
    else
        return;
    QList<int> frames;
    for (const QListWidgetItem* item : GetSelectedItemsByRow())
        frames.append(item->data(role).toInt());
    if (!frames.isEmpty())
        projectManager->InsertFrameBookmarks(primaryTimeline, frames);
}

void TimelineOverviewListWidget::AddSelectedRangeBookmark()
{
    int start = 0;
    int end = 0;
    // One bookmark over the whole span: clips 0-9 and 20-29 give a single 0-29.
    if (primaryTimeline && GetSelectedFrameSpan(start, end))
        projectManager->InsertRangeBookmarks(primaryTimeline, {start}, {end});
}

void TimelineOverviewListWidget::AddSelectedClipsRangeBookmarks()
{
    if (!primaryTimeline)
        return;
    // Parallel lists with one entry per selected clip: 0-9 and 20-29 give the starts 0, 20 and the
    // ends 9, 29.
    QList<int> starts;
    QList<int> ends;
    for (const QListWidgetItem* item : GetSelectedItemsByRow()) {
        starts.append(item->data(ClipStartFrameRole).toInt());
        ends.append(item->data(ClipEndFrameRole).toInt());
    }
    if (!starts.isEmpty())
        projectManager->InsertRangeBookmarks(primaryTimeline, starts, ends);
}

void TimelineOverviewListWidget::ShowContextMenu(const QPoint& pos)
{
    int start = 0;
    int end = 0;
    // The labels need a frame span, so without a selection no menu opens.
    if (!primaryTimeline || !GetSelectedFrameSpan(start, end))
        return;
    // The offset changes the labels alone, while the handlers work with the stored frames. A clip
    // starting at frame 20 with an offset of 1000 is shown as 1020.
    const int offset = primaryTimeline->GetTimeControlFrameOffset();
    const QString first = QString::number(start + offset);
    const QString last = QString::number(end + offset);
    // The actions outlive the menu, so their texts are renewed at each opening.
    actions[GoToAction]->setText(tr("Go to Frame %1").arg(first));
    actions[RangeToSelectedAction]->setText(tr("Range to %1-%2").arg(first, last));
    actions[RangeStartToSelectedAction]->setText(tr("Range Start to %1").arg(first));
    actions[RangeEndToSelectedAction]->setText(tr("Range End to %1").arg(last));
    actions[SelectedRangeAction]->setText(tr("Selected Range (%1-%2)").arg(first, last));

    // The menu just displays the actions; the list widget owns them, and they remain when the menu
    // is destroyed.
    QMenu menu(this);
    menu.addAction(actions[GoToAction]);
    menu.addSeparator();
    menu.addAction(actions[RangeToSelectedAction]);
    menu.addAction(actions[RangeStartToSelectedAction]);
    menu.addAction(actions[RangeEndToSelectedAction]);
    menu.addSeparator();
    menu.addAction(actions[MoveUpAction]);
    menu.addAction(actions[MoveDownAction]);
    menu.addSeparator();
    QMenu* sortMenu = menu.addMenu(tr("Sort"));
    sortMenu->addAction(actions[AscendingAction]);
    sortMenu->addAction(actions[DescendingAction]);
    menu.addSeparator();
    QMenu* bookmarkMenu = menu.addMenu(tr("Add Bookmarks"));
    bookmarkMenu->addAction(actions[StartFramesAction]);
    bookmarkMenu->addAction(actions[EndFramesAction]);
    QMenu* rangeBookmarkMenu = menu.addMenu(tr("Add Range Bookmarks"));
    rangeBookmarkMenu->addAction(actions[SelectedRangeAction]);
    rangeBookmarkMenu->addAction(actions[SelectedClipsAction]);
    menu.addSeparator();
    menu.addAction(actions[DeleteAction]);

    // exec blocks until the menu closes, so the flag is set for as long as the menu is open.
    contextMenuOpen = true;
    // The requested position is relative to the viewport, not to the list widget with its frame.
    menu.exec(viewport()->mapToGlobal(pos));
    contextMenuOpen = false;
}
