/*
 * Shows the notes of the primary timeline as a scrolling column of cards. The notes map holds text
 * and label by frame, noteFrames the same frames in ascending order, and cards just the widgets
 * made so far, so a change goes to the entries first and then to the card if there is one.
 * Timeline signals rebuild or adjust these three, and playback signals move the selection.
 * Selecting has two stages: selectedFrame follows the playhead at once, while selectedMarked waits
 * until the left mouse button is up.
 */
#include "ui/sidebar/NotesPanel.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/controls/TimeControlBaseWidget.h"
#include "ui/sidebar/MoreTextEdit.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/NoteWidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How often the mouse buttons are checked while a highlight waits for their release.
constexpr int highlightPollMs = 100;
constexpr int scrollDelayMs = 100;

} // namespace

NotesPanel::NotesPanel(ProjectManager* projectManager, TimeControlBaseWidget* timeControl, QWidget* parent)
    : QWidget(parent)
    , projectManager(projectManager)
    , avManager(projectManager->GetAvManager())
    , timeControl(timeControl)
{
    scrollArea = new QScrollArea();
    scrollArea->setWidgetResizable(true);
    scrollArea->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette contentPalette = content->palette();
    // A temporary list widget lends its Base colour, giving the column the background of a list.
    contentPalette.setColor(QPalette::All, QPalette::Window,
                            QListWidget().palette().color(QPalette::Base));
    content->setPalette(contentPalette);
    cardsLayout = new QVBoxLayout(content);
    cardsLayout->setContentsMargins(4, kCardsTop, 4, 0);
    cardsLayout->setSpacing(kCardSpacing);
    cardsLayout->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollArea);

    // Scrolling and resizing bring other cards into reach.
    connect(scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &NotesPanel::UpdateShownCards);
    scrollArea->viewport()->installEventFilter(this);

    // Repeats until OnHighlightTimerTimeout finds the buttons released and stops it.
    highlightTimer.setSingleShot(false);
    connect(avManager, &AvManager::PrimaryTimelineChanged, this, &NotesPanel::SetTimeline);
    connect(avManager, &AvManager::PlaybackFrameChanged, this, &NotesPanel::HighlightNoteAtFrame);
    connect(avManager, &AvManager::PlaybackStateChanged, this,
            [this](bool playing, bool) { OnPlaybackStateChanged(playing); });
    connect(&highlightTimer, &QTimer::timeout, this, &NotesPanel::OnHighlightTimerTimeout);
    connect(avManager, &AvManager::PlaybackRangeChanged, this, &NotesPanel::OnPlaybackRangeChanged);
    // The time control may be null; headers then show plain frame numbers.
    if (timeControl)
        connect(timeControl, &TimeControlBaseWidget::DisplayFormatChanged, this, &NotesPanel::UpdateNoteHeaders);
}

NotesPanel::~NotesPanel()
{
    // QObject would drop these connections itself, but only after the members of this class are
    // destroyed.
    for (const auto& connection : timelineConnections)
        disconnect(connection);
}

// ---- following the primary timeline ----

void NotesPanel::SetTimeline(Timeline* newTimeline, bool primaryTimelineCleared)
{
    // A null timeline counts only when the primary one was really cleared; otherwise the panel
    // keeps following the current one.
    if (!newTimeline && !primaryTimelineCleared)
        return;
    // The same timeline again; a cleared one that was gone already (deleted
    // while followed) still empties the list.
    if (newTimeline == timeline && (newTimeline || cards.isEmpty()))
        return;

    // Must be read before ClearCards, which empties the column and with it the scroll range.
    if (timeline)
        timeline->SetNotesScrollPosition(scrollArea->verticalScrollBar()->value());
    ClearCards();
    for (const auto& connection : timelineConnections)
        disconnect(connection);
    timelineConnections.clear();

    timeline = newTimeline;
    if (!timeline)
        return;
    RebuildNotes();
    // Places the cards now instead of on a later pass of the event loop.
    cardsLayout->invalidate();
    cardsLayout->activate();
    // The scroll area sizes its content and scroll range on a layout
    // request; asked now, the restore on the next paint finds its range.
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scrollArea, &layoutRequest);
    // Kept in a list so that the next switch cuts exactly these connections to the old timeline.
    timelineConnections = {
        connect(timeline, &Timeline::TimeControlFrameOffsetChanged, this, &NotesPanel::UpdateNoteHeaders),
        connect(timeline, &Timeline::TimelineUpdated, this, &NotesPanel::RebuildNotes),
        connect(timeline, &Timeline::BookmarksChanged, this, &NotesPanel::RebuildNotes),
        connect(timeline, &Timeline::FrameBookmarkNoteChanged, this, &NotesPanel::OnFrameBookmarkNoteChanged),
    };
}

// The scroll position saved when the timeline was left comes back on the
// first paint after the switch, once the cards are laid out.
void NotesPanel::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (timeline && timeline->GetNotesScrollPosition() > 0) {
        // The cards now in reach are made after this paint, not inside it.
        shownCardsQueued = true;
        // Setting the value emits valueChanged, which is connected to UpdateShownCards, so the
        // flag has to be up before this line.
        scrollArea->verticalScrollBar()->setValue(timeline->GetNotesScrollPosition());
        // Zero marks the position as used; without it every later paint would undo the user's
        // scrolling.
        timeline->SetNotesScrollPosition(0);
        QMetaObject::invokeMethod(
            this,
            [this] {
                shownCardsQueued = false;
                UpdateShownCards();
            },
            Qt::QueuedConnection);
    }
}

// Takes the card out of the layout only; the callers drop it from the cards map themselves.
void NotesPanel::RemoveCard(NoteWidget* card)
{
    const int index = cardsLayout->indexOf(card);
    // takeAt hands over the layout item, which must be deleted here. The widget is not deleted
    // with it.
    if (index >= 0)
        delete cardsLayout->takeAt(index);
    // The widget lives on until the event loop deletes it, so it is hidden at once.
    card->hide();
    card->deleteLater();
}

void NotesPanel::ClearCards()
{
    cards.clear();
    notes.clear();
    noteFrames.clear();
    selectedFrame = -1;
    selectedMarked = false;
    // Drains the layout rather than walking the cards, so items that hold no widget go as well.
    while (QLayoutItem* item = cardsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    UpdateShownCards();
}

// Keeps existing cards (text and label updated), adds cards for new noted
// frames and removes cards of frames that lost their note.
void NotesPanel::RebuildNotes()
{
    // The highlight is dropped first and given back by HighlightNoteAtFrame at the end, when the
    // entries are complete.
    if (NoteWidget* card = GetSelectedCard())
        card->ClearHighlight();
    selectedFrame = -1;
    selectedMarked = false;
    if (!timeline)
        return;
    rebuilding = true;
    QHash<int, NoteEntry> previous;
    // Leaves notes empty for refilling; the old map is used just for the size to reserve.
    previous.swap(notes);
    notes.reserve(previous.size());
    for (const FrameBookmark* bookmark : timeline->GetFrameBookmarks()) {
        // Negative frames stay out, since -1 stands for no selection.
        if (bookmark->note.isEmpty() || bookmark->timelineFrame < 0)
            continue;
        notes.insert(bookmark->timelineFrame, NoteEntry{bookmark->note, bookmark->noteLabel});
    }
    // A hash returns its keys in no fixed order, and the binary searches in IndexOfNote and
    // SetNoteEntry need them sorted.
    noteFrames = notes.keys();
    std::sort(noteFrames.begin(), noteFrames.end());
    // Made cards of frames still noted are updated; the others go.
    for (auto it = cards.begin(); it != cards.end();) {
        const auto entry = notes.constFind(it.key());
        if (entry == notes.cend()) {
            RemoveCard(it.value());
            // erase returns the next entry, so this branch must not advance the iterator again.
            it = cards.erase(it);
            continue;
        }
        // An unchanged note is not fitted again.
        if (it.value()->GetTextView()->GetMarkdown() != entry->text)
            it.value()->SetText(entry->text);
        it.value()->SetLabelIndex(entry->label);
        it.value()->SetHeaderText(FormatNoteHeader(it.key()));
        ++it;
    }
    rebuilding = false;
    UpdateShownCards();
    HighlightNoteAtFrame(timeline->GetPlaybackFrame());
}

void NotesPanel::UpdateNoteWidget(int frame, const QString& text, int labelIndex)
{
    if (!timeline)
        return;
    // An empty text means the note is gone, so it removes the entry instead of leaving a blank
    // card.
    if (frame < 0 || text.isEmpty())
        RemoveNoteEntry(frame);
    else
        SetNoteEntry(frame, text, labelIndex);
    // A running rebuild does this itself once its entries are complete.
    if (!rebuilding)
        UpdateShownCards();
}

void NotesPanel::SetNoteEntry(int frame, const QString& text, int labelIndex)
{
    auto entry = notes.find(frame);
    if (entry == notes.end()) {
        notes.insert(frame, NoteEntry{text, labelIndex});
        // Keeps the list sorted: 20 added to 10, 30 goes in before the 30. The frame is new here,
        // so no duplicate can arise.
        noteFrames.insert(std::lower_bound(noteFrames.begin(), noteFrames.end(), frame), frame);
        return; // its card is made when it is in reach
    }
    entry->text = text;
    entry->label = labelIndex;
    if (NoteWidget* card = cards.value(frame)) {
        card->SetText(text);
        card->SetLabelIndex(labelIndex);
        card->SetHeaderText(FormatNoteHeader(frame));
    }
}

void NotesPanel::RemoveNoteEntry(int frame)
{
    // A frame without an entry has nothing to undo in the list, the selection or the cards.
    if (!notes.remove(frame))
        return;
    const int index = IndexOfNote(frame);
    if (index >= 0)
        noteFrames.removeAt(index);
    if (frame == selectedFrame) {
        selectedFrame = -1;
        selectedMarked = false;
    }
    // take gives null for a note whose card was not made.
    if (NoteWidget* card = cards.take(frame))
        RemoveCard(card);
}

int NotesPanel::IndexOfNote(int frame) const
{
    const auto it = std::lower_bound(noteFrames.cbegin(), noteFrames.cend(), frame);
    // lower_bound finds the first frame not below the one sought, which may be a different one: in
    // 10, 20, 30 the frame 20 gives 1, while 25 lands on 30 and gives -1.
    return (it != noteFrames.cend() && *it == frame) ? int(it - noteFrames.cbegin()) : -1;
}

void NotesPanel::OnFrameBookmarkNoteChanged(int frame)
{
    if (!timeline)
        return;
    // Noted before the update, which may remove the card; the layout has to be redone in that case
    // too.
    const bool hadCard = cards.contains(frame);
    if (const FrameBookmark* bookmark = timeline->GetFrameBookmark(frame)) {
        UpdateNoteWidget(frame, bookmark->note, bookmark->noteLabel);
        // The open editor follows the change only if it shows this very frame of this timeline.
        if (editorWindow && editorTimeline == timeline && editorWindow->GetFrame() == frame) {
            editorWindow->SetText(bookmark->note);
            editorWindow->SetLabelIndex(bookmark->noteLabel);
        }
    }
    HighlightNoteAtFrame(timeline->GetPlaybackFrame());
    // Only a made card changes the layout (the others are its margins).
    if (hadCard || cards.contains(frame)) {
        cardsLayout->invalidate();
        cardsLayout->activate();
    }
    // Scrolls to whatever note is selected when the delay ends. The panel is the context, so
    // nothing runs once it is destroyed.
    QTimer::singleShot(scrollDelayMs, this, &NotesPanel::ScrollToSelectedNote);
}

// ---- the playhead's card ----

void NotesPanel::HighlightNoteAtFrame(int frame)
{
    // The same card again keeps its highlight (no clear and set in between).
    const bool same = frame == selectedFrame && selectedMarked && notes.contains(frame) &&
                      !(QGuiApplication::mouseButtons() & Qt::LeftButton);
    if (NoteWidget* card = same ? nullptr : GetSelectedCard())
        card->ClearHighlight();
    selectedFrame = -1;
    selectedMarked = false;
    // A playhead on a frame without a note leaves nothing selected.
    if (!notes.contains(frame))
        return;
    selectedFrame = frame;
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        // Scrubbing: the card is marked once the buttons are released.
        highlightTimer.start(highlightPollMs);
        return;
    }
    selectedMarked = true;
    // The selected note may have no card yet; the selection is recorded all the same. During
    // playback the card counts as selected but keeps the normal frame colour.
    if (NoteWidget* card = GetSelectedCard())
        card->SetHighlighted(!avManager->IsPlaying());
    // Serves a waiting scroll request once, and only after the frame proved to have a note.
    if (scrollPending) {
        ScrollToSelectedNote();
        scrollPending = false;
    }
}

void NotesPanel::OnHighlightTimerTimeout()
{
    // Waits for all buttons, though the left one alone starts the wait.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // Stopped before the highlight call, which may start the timer again.
    highlightTimer.stop();
    // Asks for the playhead afresh, since it may have moved since the timer started.
    if (timeline)
        HighlightNoteAtFrame(timeline->GetPlaybackFrame());
}

void NotesPanel::ScrollToSelectedNote()
{
    const int index = selectedFrame >= 0 ? IndexOfNote(selectedFrame) : -1;
    if (index < 0)
        return;
    QScrollBar* bar = scrollArea->verticalScrollBar();
    // Worked out from the index rather than read from a widget, so it also holds for a card not
    // made yet.
    const int y = NoteCardTop(index);
    const int h = NoteCardHeight();
    const int v = bar->value();
    const int viewHeight = scrollArea->viewport()->height();
    // Moves as little as possible and not at all for a card in full view. With a view 400 high at
    // 0, a card at 500 that is 150 high ends at 650, so the bar goes to 250 and the card touches
    // the bottom edge.
    if (v > y)
        bar->setValue(y);
    else if (y + h > v + viewHeight)
        bar->setValue(y + h - viewHeight);
}

void NotesPanel::OnPlaybackStateChanged(bool isPlaying)
{
    playing = isPlaying;
    // Marks the selected card at once, even if the timer still waits for the mouse buttons.
    if (selectedFrame >= 0)
        selectedMarked = true;
    if (NoteWidget* card = GetSelectedCard())
        card->SetHighlighted(!isPlaying);
    for (NoteWidget* card : std::as_const(cards))
        card->SetPlaying(isPlaying);
}

void NotesPanel::SetCardButtonsEnabled(bool enabled)
{
    cardButtonsEnabled = enabled;
    for (NoteWidget* card : std::as_const(cards))
        card->SetButtonsEnabled(enabled);
}

// ---- header texts ----

QString NotesPanel::FormatNoteHeader(int frame) const
{
    if (!timeControl)
        return QStringLiteral("Frame %1").arg(frame);
    const TimeControlDisplayFormat format = timeControl->GetDisplayFormat();
    // The three formats that count frames get the word in front; the others show the formatted
    // text alone.
    const bool framePrefix = format == TimeControlDisplayFormat::FramesGlobal ||
                             format == TimeControlDisplayFormat::FramesRange ||
                             format == TimeControlDisplayFormat::FramesImage;
    // Looked up for the image format only, and -1 stands for no image number.
    const int imageNumber =
        format == TimeControlDisplayFormat::FramesImage && timeline ? timeline->GetImageFrameNumber(frame) : -1;
    return QStringLiteral("%1%2").arg(framePrefix ? QStringLiteral("Frame ") : QString(),
                                      timeControl->FormatFrameText(frame, true, imageNumber, false));
}

void NotesPanel::UpdateNoteHeaders()
{
    // Only cards already made have a header to refresh.
    for (auto it = cards.cbegin(); it != cards.cend(); ++it)
        it.value()->SetHeaderText(FormatNoteHeader(it.key()));
}

void NotesPanel::OnPlaybackRangeChanged()
{
    // The other formats are skipped, so a range change does not rewrite their headers.
    if (timeControl && timeControl->GetDisplayFormat() == TimeControlDisplayFormat::FramesRange)
        UpdateNoteHeaders();
}
