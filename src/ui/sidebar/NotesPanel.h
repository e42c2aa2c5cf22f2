#pragma once

#include "timeline/Timeline.h"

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
    const QMap<int, NoteWidget*>& GetCards() const { return cards; }
    NoteWidget* GetSelectedCard() const { return selectedCard; }
    NoteEditorWindow* GetEditorWindow() const { return editorWindow; }
    QMenu* GetLabelMenu() const { return labelMenu; }
    QScrollArea* GetScrollArea() const { return scrollArea; }
    QVBoxLayout* GetCardsLayout() const { return cardsLayout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ClearCards();
    void RemoveCard(NoteWidget* card);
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
    QMap<int, NoteWidget*> cards; // children of the content widget
    NoteWidget* selectedCard = nullptr;
    NoteEditorWindow* editorWindow = nullptr;
    QMenu* labelMenu = nullptr;
    bool cardButtonsEnabled = false;
    QTimer highlightTimer;
    bool scrollPending = false;
};
