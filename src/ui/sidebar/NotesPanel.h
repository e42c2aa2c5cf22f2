#pragma once

#include "timeline/Timeline.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class AvManager;
class NoteEditorWindow;
class NoteWidget;
class ProjectManager;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class TimeControlBaseWidget;

// The list of the notes bar: one NoteWidget card per noted frame of the
// engine's primary timeline, in ascending frame order, the card under the
// playhead highlighted. Owns the note editor window and the label menu that
// cards and editor share. Every change goes through ProjectManager (undoable);
// the cards change only when the timeline reports a change.
//
// Cards exist only where they can be seen: while the panel is shown, for the
// notes inside or near the visible part of the list. The list itself is the
// sorted model of every noted frame; the layout's top and bottom margins
// stand in for the cards above and below the made ones (all cards have the
// same height), so the scroll range and order are those of the whole list.
// Cards are made as they scroll into reach and dropped as they leave it; the
// selection follows the playhead's frame, made card or not.
//
// Cards leave the map and the layout at once and are deleted later: a change
// may arrive while one of their menus runs. The followed timeline and the
// timeline the editor was filled for are held weakly; the editor's save,
// label and delete act on the latter and do nothing once it is gone.
//
// GUI thread only.
class NotesPanel : public QWidget
{
    Q_OBJECT

public:
    NotesPanel(ProjectManager* projectManager, TimeControlBaseWidget* timeControl, QWidget* parent = nullptr);
    ~NotesPanel() override;

    void SetTimeline(Timeline* timeline, bool primaryTimelineCleared);
    void RebuildNotes();
    void UpdateNoteWidget(int frame, const QString& text, int labelIndex);
    void OnFrameBookmarkNoteChanged(int frame);
    void HighlightNoteAtFrame(int frame);
    void OnHighlightTimerTimeout();
    void ScrollToSelectedNote();
    void UpdateNoteHeaders();
    void OnPlaybackRangeChanged();
    void OnPlaybackStateChanged(bool playing);
    void SetCardButtonsEnabled(bool enabled);
    QString FormatNoteHeader(int frame) const;
    void AddOrEditNote();
    void ShowNoteEditor(bool editModeEnabled);
    void SeekToNote(int frame);
    // Save, SetNoteLabel and DeleteNote of the editor act on the timeline it
    // was filled for; the card versions on the followed timeline.
    void SaveNote(int frame, const QString& text, int labelIndex);
    void SetNoteLabel(int frame, int labelIndex);
    void DeleteNote(int frame);
    void DeleteSelectedNote();
    void DeleteAllNotes();
    void MoveEditorWindowBy(QPoint offset);
    void BuildLabelMenu();

    Timeline* GetTimeline() const { return timeline; }
    // The cards made now (those in reach of the visible part), by frame.
    const QMap<int, NoteWidget*>& GetCards() const { return cards; }
    // Every noted frame of the followed timeline, ascending.
    const QList<int>& GetNoteFrames() const { return noteFrames; }
    // The playhead's card when it is made; null otherwise.
    NoteWidget* GetSelectedCard() const { return selectedFrame >= 0 ? cards.value(selectedFrame) : nullptr; }
    int GetSelectedFrame() const { return selectedFrame; }
    NoteEditorWindow* GetEditorWindow() const { return editorWindow; }
    QMenu* GetLabelMenu() const { return labelMenu; }
    QScrollArea* GetScrollArea() const { return scrollArea; }
    QVBoxLayout* GetCardsLayout() const { return cardsLayout; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct NoteEntry {
        QString text;
        int label = -1;
    };

    void ClearCards();
    void RemoveCard(NoteWidget* card);
    // Stores one frame's note in the model (an empty text or a frame below 0
    // removes it) and updates its card when it is made.
    void SetNoteEntry(int frame, const QString& text, int labelIndex);
    void RemoveNoteEntry(int frame);
    NoteWidget* MakeCard(int frame, const NoteEntry& entry);
    // Makes the cards in reach of the visible part, drops the others and
    // sets the layout's margins for the cards not made.
    void UpdateShownCards();
    int IndexOfNote(int frame) const; // position in noteFrames, -1 when absent
    // Where the card at a list position lies in the content widget: below the
    // top margin, one card height plus the spacing per card before it.
    static constexpr int kCardsTop = 4;
    static constexpr int kCardSpacing = 4;
    static int NoteCardHeight();
    static int NoteCardTop(int index) { return kCardsTop + index * (NoteCardHeight() + kCardSpacing); }
    void ResetEditorWindow();
    void SetNoteLabelOn(Timeline* target, int frame, int labelIndex);
    void DeleteNoteOn(Timeline* target, int frame);

    ProjectManager* projectManager = nullptr;
    AvManager* avManager = nullptr;
    TimeControlBaseWidget* timeControl = nullptr;
    QPointer<Timeline> timeline;       // followed; null when none
    QPointer<Timeline> editorTimeline; // the one the editor was filled for
    QList<QMetaObject::Connection> timelineConnections;
    QScrollArea* scrollArea = nullptr;
    QVBoxLayout* cardsLayout = nullptr;
    QMap<int, NoteWidget*> cards; // the made ones; children of the content widget
    QHash<int, NoteEntry> notes;  // every noted frame's note and label
    QList<int> noteFrames;        // the keys of notes, ascending
    bool rebuilding = false;      // RebuildNotes runs: the cards are fitted once at its end
    int selectedFrame = -1;       // the playhead's noted frame, -1 for none
    bool selectedMarked = false;  // its card shows the highlight (not held back by scrubbing)
    bool playing = false;         // the engine's last reported playing state
    bool shownCardsQueued = false; // UpdateShownCards waits for the next event-loop pass
    NoteEditorWindow* editorWindow = nullptr;
    QMenu* labelMenu = nullptr;
    bool cardButtonsEnabled = false;
    QTimer highlightTimer;
    bool scrollPending = false;
};
