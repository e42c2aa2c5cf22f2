// The time bars' shared painting, the cache poll, the context menu and the
// in-viewer interface (the rest of TimeControlBaseWidget).
#include "ui/controls/TimeControlBaseWidget.h"

#include "app/Settings.h"
#include "timeline/Timeline.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include <memory>

namespace {

const QColor strokesColor(30, 200, 30, 200);
const QColor noteColor(0, 210, 255, 200);

// Ties a format to its menu action. The action is a pointer to member, so a row names the field
// and is resolved against the widget when used.
struct FormatItem
{
    QAction* TimeControlBaseWidget::*action;
    TimeControlDisplayFormat format;
};

} // namespace

// ---- painting ---------------------------------------------------------------

const QColor& TimeControlBaseWidget::GetBackgroundColor() const
{
    static const QColor black(0, 0, 0, 255);
    return black;
}

void TimeControlBaseWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(&painter);
}

// Leaves the hints and font set on the painter, so whatever is drawn with it afterwards inherits
// them.
void TimeControlBaseWidget::Draw(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setFont(settings::timeControlFont);
    painter->fillRect(backgroundRect, GetBackgroundColor());
}

// Strokes win when an entry also has a note, except under the Notes filter: an entry with both is
// green under AllBookmarks and blue under Notes.
QColor TimeControlBaseWidget::BookmarkColor(const BookmarkEntry& entry, const QColor& defaultColor) const
{
    const BookmarkFilterType filter = GetBookmarkFilter();
    if (entry.hasStrokes && filter != BookmarkFilterType::Notes)
        return strokesColor;
    if (entry.hasNote)
        return noteColor;
    return defaultColor;
}

// Follows the same precedence as BookmarkColor, but looks the frame up in the sets UpdateBookmarks
// fills. White remains for a frame with neither.
QColor TimeControlBaseWidget::CurrentFrameColor(int alpha) const
{
    const BookmarkFilterType filter = GetBookmarkFilter();
    QColor color(255, 255, 255);
    if (annotatedFrames.contains(currentFrame) && filter != BookmarkFilterType::Notes)
        color = QColor(30, 200, 30);
    else if (notedFrames.contains(currentFrame) && filter != BookmarkFilterType::Annotations)
        color = QColor(0, 210, 255);
    color.setAlpha(alpha);
    return color;
}

// ---- cache ------------------------------------------------------------------

void TimeControlBaseWidget::UpdateCache()
{
    // Without a timeline both ends become -1, which drops the span of an earlier one.
    int start = -1;
    int end = -1;
    if (timeline) {
        start = timeline->TimeToFrame(timeline->GetCachedVideoFrameStartTime());
        end = timeline->TimeToFrame(timeline->GetCachedVideoFrameEndTime());
    }
    // The timer comes here every 200 ms. Comparing frames rather than times avoids repaints while
    // the cache moves within a single frame.
    if (start == cacheStartFrame && end == cacheEndFrame)
        return;
    // Stored even while the cache is hidden, so the span is current when ToggleCacheVisibility
    // turns it on.
    cacheStartFrame = start;
    cacheEndFrame = end;
    if (cacheVisibleSetting && *cacheVisibleSetting)
        RequestRepaint();
}

void TimeControlBaseWidget::showEvent(QShowEvent*)
{
    // Polls at once, because the timer's first tick comes only after a full interval.
    UpdateCache();
    cacheTimer.start();
}

void TimeControlBaseWidget::hideEvent(QHideEvent*)
{
    cacheTimer.stop();
}

// Starts and stops the same poll as the show and hide events, for use when those don't arrive.
void TimeControlBaseWidget::SetCacheTimerEnabled(bool enabled)
{
    if (!enabled) {
        cacheTimer.stop();
        return;
    }
    UpdateCache();
    cacheTimer.start();
}

// ---- context menu -----------------------------------------------------------

void TimeControlBaseWidget::CreateContextMenuActions()
{
    // The actions are children of the widget and are reused by each menu. They listen to
    // triggered, which setChecked doesn't emit, so refreshing the check marks in CreateContextMenu
    // runs no slot.
    auto make = [this](const QString& text, bool checkable, void (TimeControlBaseWidget::*slot)()) {
        auto* action = new QAction(text, this);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    rangeStartAction = make(tr("Range Start to Current"), false, &TimeControlBaseWidget::SetRangeStartFromSender);
    rangeEndAction = make(tr("Range End to Current"), false, &TimeControlBaseWidget::SetRangeEndFromSender);
    resetRangeAction = make(tr("Reset Playback Range"), false, &TimeControlBaseWidget::ResetRange);
    matchGlobalAction = make(tr("Match Global Time Control"), true,
                             &TimeControlBaseWidget::UpdateOverrideDisplayTypeEnabled);
    formatGlobalAction = make(tr("Frame Numbers (Global)"), true, &TimeControlBaseWidget::SetDisplayTypeFromSender);
    formatRangeAction = make(tr("Frame Numbers (Range)"), true, &TimeControlBaseWidget::SetDisplayTypeFromSender);
    formatImageAction = make(tr("Frame Numbers (Image)"), true, &TimeControlBaseWidget::SetDisplayTypeFromSender);
    formatTimecodeAction = make(tr("Time Code"), true, &TimeControlBaseWidget::SetDisplayTypeFromSender);
    formatSecondsAction = make(tr("Seconds"), true, &TimeControlBaseWidget::SetDisplayTypeFromSender);
    // The texts from here down are provisional: CreateContextMenu rewrites them from the settings
    // before each menu.
    positionAction = make(QStringLiteral("Move to Top"), false, &TimeControlBaseWidget::TogglePosition);
    frameBookmarksAction = make(QStringLiteral("Hide Bookmarks"), false,
                                &TimeControlBaseWidget::ToggleFrameBookmarkVisibility);
    // Decided once, when the first menu is built, so a setting bound after that gets no action.
    if (rangeBookmarksVisibleSetting)
        rangeBookmarksAction = make(QStringLiteral("Hide Range Bookmarks"), false,
                                    &TimeControlBaseWidget::ToggleRangeBookmarkVisibility);
    cacheAction = make(QStringLiteral("Show Cache"), false, &TimeControlBaseWidget::ToggleCacheVisibility);
}

// Refreshes the shared actions for the clicked position and returns a new menu that the caller
// must delete. Deleting it leaves the actions alive, since a menu doesn't own actions added to it
// this way.
QMenu* TimeControlBaseWidget::CreateContextMenu(QPoint pos)
{
    // Built on first use; rangeStartAction stands for the whole set.
    if (!rangeStartAction)
        CreateContextMenuActions();
    // The frame travels in the actions' data, which SetRangeStartFromSender and
    // SetRangeEndFromSender read back. The text is only a label.
    const int f = FrameAtX(pos.x());
    if (f == currentFrame) {
        rangeStartAction->setText(tr("Range Start to Current"));
        rangeEndAction->setText(tr("Range End to Current"));
        rangeStartAction->setData(currentFrame);
        rangeEndAction->setData(currentFrame);
    } else {
        // With an offset of 100, frame 20 reads 120 in the global format. The image number -1
        // makes the image format fall back to that same number, and a time code uses the rate at
        // the current frame.
        const QString text = FormatFrameText(f, true, -1, true);
        rangeStartAction->setText(tr("Range Start to ") + text);
        rangeEndAction->setText(tr("Range End to ") + text);
        rangeStartAction->setData(f);
        rangeEndAction->setData(f);
    }

    const FormatItem formats[] = {
        {&TimeControlBaseWidget::formatGlobalAction, TimeControlDisplayFormat::FramesGlobal},
        {&TimeControlBaseWidget::formatRangeAction, TimeControlDisplayFormat::FramesRange},
        {&TimeControlBaseWidget::formatImageAction, TimeControlDisplayFormat::FramesImage},
        {&TimeControlBaseWidget::formatTimecodeAction, TimeControlDisplayFormat::Timecode},
        {&TimeControlBaseWidget::formatSecondsAction, TimeControlDisplayFormat::Seconds},
    };
    const bool matchGlobal = matchGlobalSetting && *matchGlobalSetting;
    matchGlobalAction->setChecked(matchGlobal);
    // The check mark shows the bar's own format even while the global one is matched; the entries
    // are only disabled, as the own format is kept for later.
    for (const FormatItem& item : formats) {
        (this->*item.action)->setChecked(displayFormat == item.format);
        (this->*item.action)->setEnabled(!matchGlobal);
    }

    // A setting that isn't bound counts as off, so its entry reads "Show", and choosing it changes
    // nothing.
    auto hideShow = [](const bool* setting) {
        return setting && *setting ? QStringLiteral("Hide") : QStringLiteral("Show");
    };
    positionAction->setText(QStringLiteral("Move to %1")
                                .arg(positionTopSetting && *positionTopSetting ? QStringLiteral("Bottom")
                                                                               : QStringLiteral("Top")));
    frameBookmarksAction->setText(QStringLiteral("%1 Bookmarks").arg(hideShow(frameBookmarksVisibleSetting)));
    if (rangeBookmarksAction)
        rangeBookmarksAction->setText(
            QStringLiteral("%1 Range Bookmarks").arg(hideShow(rangeBookmarksVisibleSetting)));
    cacheAction->setText(QStringLiteral("%1 Cache").arg(hideShow(cacheVisibleSetting)));

    auto* menu = new QMenu;
    menu->addAction(rangeStartAction);
    menu->addAction(rangeEndAction);
    menu->addAction(resetRangeAction);
    menu->addSeparator();
    // Without a bound setting UpdateOverrideDisplayTypeEnabled has nothing to write, so the entry
    // is left out.
    if (matchGlobalSetting)
        menu->addAction(matchGlobalAction);
    for (const FormatItem& item : formats)
        menu->addAction(this->*item.action);
    menu->addSeparator();
    menu->addAction(positionAction);
    menu->addSeparator();
    menu->addAction(frameBookmarksAction);
    if (rangeBookmarksAction)
        menu->addAction(rangeBookmarksAction);
    menu->addAction(cacheAction);
    return menu;
}

void TimeControlBaseWidget::ShowContextMenu(QPoint pos)
{
    // A request that comes while a mouse button is held is dropped, so a menu can't interrupt a
    // drag.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // exec returns once the menu has closed, so the menu lives until then and is deleted on
    // leaving.
    const std::unique_ptr<QMenu> menu(CreateContextMenu(pos));
    menu->exec(mapToGlobal(pos + contextMenuOffset));
}

void TimeControlBaseWidget::SetDisplayTypeFromSender()
{
    // Valid only while a signal is running this slot. With no sender no format matches, and only
    // the refresh below happens.
    const QObject* action = sender();
    const std::pair<QAction*, TimeControlDisplayFormat> formats[] = {
        {formatGlobalAction, TimeControlDisplayFormat::FramesGlobal},
        {formatRangeAction, TimeControlDisplayFormat::FramesRange},
        {formatImageAction, TimeControlDisplayFormat::FramesImage},
        {formatTimecodeAction, TimeControlDisplayFormat::Timecode},
        {formatSecondsAction, TimeControlDisplayFormat::Seconds},
    };
    for (const auto& [formatAction, format] : formats) {
        if (action && formatAction == action) {
            SetDisplayFormat(format);
            break;
        }
    }
    // Goes through the frame-change path with the same frame, so listeners of PlaybackFrameChanged
    // can refresh their text in the new format.
    OnPlaybackFrameChanged(currentFrame);
}

void TimeControlBaseWidget::UpdateOverrideDisplayTypeEnabled()
{
    // The action has already flipped its check mark when triggered arrives, so isChecked gives the
    // new state.
    if (!matchGlobalSetting || !matchGlobalAction)
        return;
    *matchGlobalSetting = matchGlobalAction->isChecked();
    RequestRepaint();
}

void TimeControlBaseWidget::ToggleFrameBookmarkVisibility()
{
    // The setting is flipped through the bound pointer; the menu text follows when the next menu
    // is created.
    if (!frameBookmarksVisibleSetting)
        return;
    *frameBookmarksVisibleSetting = !*frameBookmarksVisibleSetting;
    RequestRepaint();
}

void TimeControlBaseWidget::ToggleRangeBookmarkVisibility()
{
    if (!rangeBookmarksVisibleSetting)
        return;
    *rangeBookmarksVisibleSetting = !*rangeBookmarksVisibleSetting;
    RequestRepaint();
}

void TimeControlBaseWidget::ToggleCacheVisibility()
{
    if (!cacheVisibleSetting)
        return;
    *cacheVisibleSetting = !*cacheVisibleSetting;
    RequestRepaint();
}

// ---- in-viewer interface ----------------------------------------------------

void TimeControlBaseWidget::SetHwGeometry(int width, QPoint origin)
{
    adjustSize();
    // Hover flags from the old placement would refer to outdated rectangles, so they are cleared
    // before the new layout.
    hovered = false;
    rangeHovered = startHandleHovered = endHandleHovered = false;
    // GetCursorPosition subtracts this to reach the bar's own coordinates.
    hwOrigin = origin;
    UpdateLayout(width);
}

// Acts only on a change, so repeated calls cost no repaint. Leaving goes through ClearHover, which
// also drops the handle and range highlights.
void TimeControlBaseWidget::SetHovered(bool isHovered)
{
    if (hovered == isHovered)
        return;
    hovered = isHovered;
    if (!hovered)
        ClearHover(); // repaints
    else
        RequestRepaint();
}

// With hardware rendering the bar's origin lies inside the viewer: for hwOrigin (100, 500) and
// hwYOffset 10, a pointer at (150, 520) becomes (50, 10).
QPoint TimeControlBaseWidget::GetCursorPosition() const
{
    QPoint p = mapFromGlobal(QCursor::pos());
    if (settings::hardwareRenderingEnabled)
        p = QPoint(p.x() - hwOrigin.x(), p.y() - (hwYOffset + hwOrigin.y()));
    return p;
}
