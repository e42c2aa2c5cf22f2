// The notes panel's made cards: only the notes inside or near the visible
// part of the list have a NoteWidget; the layout's margins hold the place of
// the others.
#include "ui/sidebar/NotesPanel.h"

#include "timeline/Timeline.h"
#include "ui/sidebar/NoteWidget.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

int NotesPanel::NoteCardHeight()
{
    return NoteWidget::kHeight;
}

NoteWidget* NotesPanel::MakeCard(int frame, const NoteEntry& entry)
{
    BuildLabelMenu();
    auto* card = new NoteWidget(frame, timeline->GetTimeControlFrameOffset(), entry.text, entry.label, labelMenu);
    card->SetHeaderText(FormatNoteHeader(frame));
    card->SetButtonsEnabled(cardButtonsEnabled);
    if (playing)
        card->SetPlaying(true);
    if (frame == selectedFrame && selectedMarked)
        card->SetHighlighted(!playing);
    connect(card, &NoteWidget::Selected, this, &NotesPanel::SeekToNote);
    connect(card, &NoteWidget::EditRequested, this, &NotesPanel::ShowNoteEditor);
    connect(card, &NoteWidget::LabelIndexChangeRequested, this, &NotesPanel::SetNoteLabel);
    connect(card, &NoteWidget::DeleteNoteRequested, this, &NotesPanel::DeleteNote);
    return card;
}

void NotesPanel::UpdateShownCards()
{
    if (shownCardsQueued)
        return;
    const int count = int(noteFrames.size());
    const int stride = NoteCardHeight() + kCardSpacing;
    int first = 0;
    int last = -1;
    if (timeline && count > 0 && isVisible()) {
        // The visible part and a viewport's height (at least two cards)
        // above and below it, so that scrolling finds its cards made.
        const int viewHeight = std::max(0, scrollArea->viewport()->height());
        const int reach = std::max(2, viewHeight / stride + 1);
        const int top = scrollArea->verticalScrollBar()->value() - kCardsTop;
        first = std::clamp(top / stride - reach, 0, count - 1);
        last = std::clamp((top + viewHeight) / stride + reach, first, count - 1);
    }

    // Cards out of reach go; those coming into reach are made, each at its
    // place among the made ones.
    for (auto it = cards.begin(); it != cards.end();) {
        const int index = IndexOfNote(it.key());
        if (index < first || index > last) {
            RemoveCard(it.value());
            it = cards.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        const int frame = noteFrames.at(index);
        if (cards.contains(frame))
            continue;
        NoteWidget* card = MakeCard(frame, notes.value(frame));
        const int position = int(std::distance(cards.cbegin(), std::as_const(cards).lowerBound(frame)));
        cardsLayout->insertWidget(position, card);
        card->show(); // at once, not queued: the layout counts it from now on
        cards.insert(frame, card);
    }

    // The margins stand for the cards not made: the whole list's height and
    // every card's place stay as if all were there.
    const int made = last - first + 1;
    const int above = made > 0 ? first : 0;
    const int below = made > 0 ? count - 1 - last : count;
    const int bottom = made > 0 ? below * stride : std::max(0, count * stride - kCardSpacing);
    const QMargins margins = cardsLayout->contentsMargins();
    const int topMargin = kCardsTop + above * stride;
    if (margins.top() != topMargin || margins.bottom() != bottom)
        cardsLayout->setContentsMargins(margins.left(), topMargin, margins.right(), bottom);
}

void NotesPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateShownCards();
}

void NotesPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden list keeps no cards; a minimised window keeps them.
    if (!event->spontaneous())
        UpdateShownCards();
}

bool NotesPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == scrollArea->viewport() && event->type() == QEvent::Resize)
        UpdateShownCards();
    return QWidget::eventFilter(watched, event);
}
