// The notes panel's edits: the editor window, seeking, saving, labels and
// deleting.
#include "ui/sidebar/NotesPanel.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "project/TimelineItem.h"
#include "timeline/FrameBookmark.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/NoteWidget.h"

#include <QAction>
#include <QMenu>
#include <QPixmap>

// Opens the editor without asking for edit mode: a frame that already has note text comes up for
// reading, one without text for typing.
void NotesPanel::AddOrEditNote()
{
    ShowNoteEditor(false);
}

// The frame comes from the playhead and not from the caller, so a card's edit request opens the
// note at the playhead, whichever card sent it.
void NotesPanel::ShowNoteEditor(bool editModeEnabled)
{
    if (!timeline)
        return;
    // Paused before the time is read, so that playback does not run on from the frame the editor
    // is filled for.
    avManager->Pause(DecodeBias::None);
    const int frame = timeline->TimeToFrame(avManager->GetPlaybackTime());
    if (frame < 0)
        return; // no clip at the playhead

    // One window is made on first use and reused. Its signals are connected only here; connecting
    // on each call would run every save or delete several times.
    if (!editorWindow) {
        BuildLabelMenu();
        editorWindow = new NoteEditorWindow(labelMenu, this);
        connect(editorWindow, &NoteEditorWindow::SaveRequested, this, &NotesPanel::SaveNote);
        // The lambdas read editorTimeline when the signal arrives, so they act on the timeline of
        // the latest fill, not on the one followed when the window was made.
        connect(editorWindow, &NoteEditorWindow::LabelIndexChangeRequested, this,
                [this](int noteFrame, int labelIndex) { SetNoteLabelOn(editorTimeline, noteFrame, labelIndex); });
        connect(editorWindow, &NoteEditorWindow::DeleteNoteRequested, this,
                [this](int noteFrame) { DeleteNoteOn(editorTimeline, noteFrame); });
    }

    // An unsaved edit survives only for the same frame of the same timeline.
    const bool keepDraft = editorTimeline == timeline && editorWindow->GetFrame() == frame &&
                           editorWindow->IsEditMode() && editorWindow->IsModified();
    // With modified text open for frame 120, a call at 120 just shows the window again; a call at
    // 121 refills it and the draft is lost.
    if (!keepDraft) {
        const FrameBookmark* bookmark = timeline->GetFrameBookmark(frame);
        const TimelineItem* item = projectManager->GetPrimaryTimelineItem();
        editorTimeline = timeline;
        editorWindow->SetTitle(item ? item->GetName() : QString());
        editorWindow->SetFrame(frame);
        editorWindow->SetHeaderText(FormatNoteHeader(frame));
        editorWindow->SetLabelIndex(bookmark ? bookmark->noteLabel : -1);
        editorWindow->SetText(bookmark ? bookmark->note : QString());
        // A bookmark can exist with an empty note, for instance one that holds only strokes; it
        // opens for typing just like a frame without a bookmark.
        editorWindow->SetEditMode(!bookmark || bookmark->note.isEmpty() || editModeEnabled);
    }
    editorWindow->show();
}

void NotesPanel::SeekToNote(int frame)
{
    if (!timeline)
        return;
    if (settings::pausePlaybackOnSeek)
        avManager->Pause(DecodeBias::None);
    // Set before the seek, so that it already holds if the frame change is reported from within
    // the call.
    scrollPending = true;
    // The frame change that follows highlights the card and scrolls to it.
    avManager->SetPlaybackTime(timeline->FrameToTime(frame), false, false, false, true);
}

// The window closes even when the timeline it was filled for is gone; the text is then dropped.
void NotesPanel::SaveNote(int frame, const QString& text, int labelIndex)
{
    if (editorWindow && editorWindow->isVisible())
        editorWindow->accept();
    if (editorTimeline)
        projectManager->EditNote(editorTimeline, frame, text, labelIndex);
}

void NotesPanel::SetNoteLabel(int frame, int labelIndex)
{
    SetNoteLabelOn(timeline, frame, labelIndex);
}

// A frame without a bookmark keeps the label in the editor only; it is
// stored with the note.
void NotesPanel::SetNoteLabelOn(Timeline* target, int frame, int labelIndex)
{
    if (!target)
        return;
    // EditNote takes text and label together, so the stored note is passed back unchanged. Text
    // still unsaved in the editor is not written by a label change.
    if (const FrameBookmark* bookmark = target->GetFrameBookmark(frame))
        projectManager->EditNote(target, frame, bookmark->note, labelIndex);
}

// Frame -1 never equals a playhead frame, which is 0 or more in ShowNoteEditor, so the next
// opening fills the window afresh instead of keeping the discarded draft.
void NotesPanel::ResetEditorWindow()
{
    if (!editorWindow)
        return;
    if (editorWindow->isVisible())
        editorWindow->reject();
    editorWindow->SetFrame(-1);
}

void NotesPanel::DeleteNote(int frame)
{
    DeleteNoteOn(timeline, frame);
}

// A bookmark with annotation strokes keeps them and loses only its note; one
// without strokes goes whole.
void NotesPanel::DeleteNoteOn(Timeline* target, int frame)
{
    // Done ahead of the checks: the editor closes and loses its draft whichever frame it shows,
    // even if there turns out to be nothing to delete.
    ResetEditorWindow();
    if (!target)
        return;
    const FrameBookmark* bookmark = target->GetFrameBookmark(frame);
    if (!bookmark)
        return;
    if (!bookmark->strokes.isEmpty())
        projectManager->DeleteNote(target, frame);
    else
        projectManager->RemoveFrameBookmark(target, frame);
}

// Both branches end in DeleteNote, as MakeCard connects the card's signal to it. GetSelectedCard
// is null both for no selection and for a card not made; selectedFrame tells the two apart.
void NotesPanel::DeleteSelectedNote()
{
    // A card out of reach is not made: its request is made for it.
    if (NoteWidget* card = GetSelectedCard())
        emit card->DeleteNoteRequested(card->GetFrame());
    else if (selectedFrame >= 0)
        DeleteNote(selectedFrame);
}

void NotesPanel::DeleteAllNotes()
{
    ResetEditorWindow();
    if (timeline)
        projectManager->DeleteAllNotes(timeline);
}

void NotesPanel::MoveEditorWindowBy(QPoint offset)
{
    if (editorWindow && editorWindow->isVisible())
        editorWindow->move(editorWindow->pos() + offset);
}

// Must run before the menu is handed to a card or the editor. Colours and names are read on the
// first call only; later calls keep that menu.
void NotesPanel::BuildLabelMenu()
{
    if (labelMenu)
        return;
    labelMenu = new QMenu(this);
    const QList<QColor>& colors = settings::noteLabelColors;
    const QStringList& names = settings::noteLabelNames;
    // Stops at the shorter list: 8 colours with 6 names give the labels 0 to 5.
    for (int i = 0; i < std::min(colors.size(), names.size()); ++i) {
        QPixmap swatch(32, 32);
        swatch.fill(colors.at(i));
        QAction* action = labelMenu->addAction(QIcon(swatch), names.at(i));
        action->setIconVisibleInMenu(true);
        // The action carries its label index as data; the clearing entry below carries -1, the
        // value for no label.
        action->setData(i);
    }
    labelMenu->addSeparator();
    labelMenu->addAction(QStringLiteral("Clear Label"))->setData(-1);
}
