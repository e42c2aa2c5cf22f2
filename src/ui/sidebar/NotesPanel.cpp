#include "ui/sidebar/NotesPanel.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/controls/TimeControlBaseWidget.h"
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

namespace {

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
    contentPalette.setColor(QPalette::All, QPalette::Window,
                            QListWidget().palette().color(QPalette::Base));
    content->setPalette(contentPalette);
    cardsLayout = new QVBoxLayout(content);
    cardsLayout->setContentsMargins(4, 4, 4, 0);
    cardsLayout->setSpacing(4);
    cardsLayout->setAlignment(Qt::AlignTop);
    scrollArea->setWidget(content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scrollArea);

    highlightTimer.setSingleShot(false);
    connect(avManager, &AvManager::PrimaryTimelineChanged, this, &NotesPanel::SetTimeline);
    connect(avManager, &AvManager::PlaybackFrameChanged, this, &NotesPanel::HighlightNoteAtFrame);
    connect(avManager, &AvManager::PlaybackStateChanged, this,
            [this](bool playing, bool) { OnPlaybackStateChanged(playing); });
    connect(&highlightTimer, &QTimer::timeout, this, &NotesPanel::OnHighlightTimerTimeout);
    connect(avManager, &AvManager::PlaybackRangeChanged, this, &NotesPanel::OnPlaybackRangeChanged);
    if (timeControl)
        connect(timeControl, &TimeControlBaseWidget::DisplayFormatChanged, this, &NotesPanel::UpdateNoteHeaders);
}

NotesPanel::~NotesPanel()
{
    for (const auto& connection : timelineConnections)
        disconnect(connection);
}

// ---- following the primary timeline ----

void NotesPanel::SetTimeline(Timeline* newTimeline, bool primaryTimelineCleared)
{
    if (!newTimeline && !primaryTimelineCleared)
        return;
    // The same timeline again; a cleared one that was gone already (deleted
    // while followed) still empties the list.
    if (newTimeline == timeline && (newTimeline || cards.isEmpty()))
        return;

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
    cardsLayout->invalidate();
    cardsLayout->activate();
    // The scroll area sizes its content and scroll range on a layout
    // request; asked now, the restore on the next paint finds its range.
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scrollArea, &layoutRequest);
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
        scrollArea->verticalScrollBar()->setValue(timeline->GetNotesScrollPosition());
        timeline->SetNotesScrollPosition(0);
    }
}

void NotesPanel::RemoveCard(NoteWidget* card)
{
    if (card == selectedCard)
        selectedCard = nullptr;
    const int index = cardsLayout->indexOf(card);
    if (index >= 0)
        delete cardsLayout->takeAt(index);
    card->hide();
    card->deleteLater();
}

void NotesPanel::ClearCards()
{
    cards.clear();
    selectedCard = nullptr;
    while (QLayoutItem* item = cardsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Keeps existing cards (text and label updated), adds cards for new noted
// frames and removes cards of frames that lost their note.
void NotesPanel::RebuildNotes()
{
    if (selectedCard) {
        selectedCard->ClearHighlight();
        selectedCard = nullptr;
    }
    if (!timeline)
        return;
    QList<int> stale = cards.keys();
    for (const FrameBookmark* bookmark : timeline->GetFrameBookmarks()) {
        if (bookmark->note.isEmpty())
            continue;
        UpdateNoteWidget(bookmark->timelineFrame, bookmark->note, bookmark->noteLabel);
        stale.removeAll(bookmark->timelineFrame);
    }
    for (int frame : stale)
        UpdateNoteWidget(frame, QString(), 0);
    HighlightNoteAtFrame(timeline->GetPlaybackFrame());
}

void NotesPanel::UpdateNoteWidget(int frame, const QString& text, int labelIndex)
{
    if (!timeline)
        return;
    if (frame < 0 || text.isEmpty()) {
        NoteWidget* card = cards.take(frame);
        if (card)
            RemoveCard(card);
        return;
    }
    if (NoteWidget* card = cards.value(frame)) {
        card->SetText(text);
        card->SetLabelIndex(labelIndex);
        card->SetHeaderText(FormatNoteHeader(frame));
        return;
    }
    BuildLabelMenu();
    auto* card = new NoteWidget(frame, timeline->GetTimeControlFrameOffset(), text, labelIndex, labelMenu);
    card->SetHeaderText(FormatNoteHeader(frame));
    card->SetButtonsEnabled(cardButtonsEnabled);
    connect(card, &NoteWidget::Selected, this, &NotesPanel::SeekToNote);
    connect(card, &NoteWidget::EditRequested, this, &NotesPanel::ShowNoteEditor);
    connect(card, &NoteWidget::LabelIndexChangeRequested, this, &NotesPanel::SetNoteLabel);
    connect(card, &NoteWidget::DeleteNoteRequested, this, &NotesPanel::DeleteNote);
    const int position = int(std::distance(cards.cbegin(), std::as_const(cards).lowerBound(frame)));
    cardsLayout->insertWidget(position, card);
    card->show(); // at once, not queued: the layout counts it from now on
    cards.insert(frame, card);
}

void NotesPanel::OnFrameBookmarkNoteChanged(int frame)
{
    if (!timeline)
        return;
    if (const FrameBookmark* bookmark = timeline->GetFrameBookmark(frame)) {
        UpdateNoteWidget(frame, bookmark->note, bookmark->noteLabel);
        if (editorWindow && editorTimeline == timeline && editorWindow->GetFrame() == frame) {
            editorWindow->SetText(bookmark->note);
            editorWindow->SetLabelIndex(bookmark->noteLabel);
        }
    }
    HighlightNoteAtFrame(timeline->GetPlaybackFrame());
    cardsLayout->invalidate();
    cardsLayout->activate();
    QTimer::singleShot(scrollDelayMs, this, &NotesPanel::ScrollToSelectedNote);
}

// ---- the playhead's card ----

void NotesPanel::HighlightNoteAtFrame(int frame)
{
    if (selectedCard) {
        selectedCard->ClearHighlight();
        selectedCard = nullptr;
    }
    selectedCard = cards.value(frame, nullptr);
    if (!selectedCard)
        return;
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        // Scrubbing: the card is marked once the buttons are released.
        highlightTimer.start(highlightPollMs);
        return;
    }
    selectedCard->SetHighlighted(!avManager->IsPlaying());
    if (scrollPending) {
        ScrollToSelectedNote();
        scrollPending = false;
    }
}

void NotesPanel::OnHighlightTimerTimeout()
{
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    highlightTimer.stop();
    if (timeline)
        HighlightNoteAtFrame(timeline->GetPlaybackFrame());
}

void NotesPanel::ScrollToSelectedNote()
{
    if (!selectedCard)
        return;
    QScrollBar* bar = scrollArea->verticalScrollBar();
    const int y = selectedCard->mapTo(scrollArea->widget(), QPoint(0, 0)).y();
    const int h = selectedCard->height();
    const int v = bar->value();
    const int viewHeight = scrollArea->viewport()->height();
    if (v > y)
        bar->setValue(y);
    else if (y + h > v + viewHeight)
        bar->setValue(y + h - viewHeight);
}

void NotesPanel::OnPlaybackStateChanged(bool playing)
{
    if (selectedCard)
        selectedCard->SetHighlighted(!playing);
    for (NoteWidget* card : std::as_const(cards))
        card->SetPlaying(playing);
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
    const bool framePrefix = format == TimeControlDisplayFormat::FramesGlobal ||
                             format == TimeControlDisplayFormat::FramesRange ||
                             format == TimeControlDisplayFormat::FramesImage;
    const int imageNumber =
        format == TimeControlDisplayFormat::FramesImage && timeline ? timeline->GetImageFrameNumber(frame) : -1;
    return QStringLiteral("%1%2").arg(framePrefix ? QStringLiteral("Frame ") : QString(),
                                      timeControl->FormatFrameText(frame, true, imageNumber, false));
}

void NotesPanel::UpdateNoteHeaders()
{
    for (auto it = cards.cbegin(); it != cards.cend(); ++it)
        it.value()->SetHeaderText(FormatNoteHeader(it.key()));
}

void NotesPanel::OnPlaybackRangeChanged()
{
    if (timeControl && timeControl->GetDisplayFormat() == TimeControlDisplayFormat::FramesRange)
        UpdateNoteHeaders();
}
