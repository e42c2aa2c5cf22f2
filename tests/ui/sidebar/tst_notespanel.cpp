// lmv-test-needs: media
// The notes panel on a real engine and project: cards follow the primary
// timeline's notes, headers follow the display format and frame offset, the
// playhead's card is highlighted (not while scrubbing), the scroll position
// is kept per timeline, deletes keep annotation strokes, a bookmark change
// inside a card's menu, and drafts that stay with their own timeline.
#include "../controls/TimeBarFixture.h"

#include "timeline/AnnotationStroke.h"
#include "timeline/FrameBookmark.h"
#include "ui/sidebar/MarkdownTextEdit.h"
#include "ui/sidebar/MoreTextEdit.h"
#include "ui/sidebar/NoteEditorWidget.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/NoteWidget.h"
#include "ui/sidebar/NotesPanel.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

class TestNotesPanel : public QObject
{
    Q_OBJECT

    fixture::TimeBars bars;
    NotesPanel* panel = nullptr;
    QUuid sourceA; // h264_gop24.mp4: 96 frames
    QUuid sourceB; // h264_2997.mp4: 60 frames
    Timeline* a = nullptr;
    Timeline* b = nullptr;

    QList<int> CardFrames() const { return panel->GetCards().keys(); }

    // The cards in layout order.
    QList<int> LayoutFrames() const
    {
        QList<int> frames;
        for (int i = 0; i < panel->GetCardsLayout()->count(); ++i)
            frames.append(static_cast<NoteWidget*>(panel->GetCardsLayout()->itemAt(i)->widget())->GetFrame());
        return frames;
    }

    void Note(Timeline* timeline, int frame, const QString& text, int label = -1)
    {
        bars.manager->EditNote(timeline, frame, text, label);
    }

    QString Header(int frame) const
    {
        QLabel* label = panel->GetCards().value(frame)->findChild<QLabel*>();
        return label ? label->text() : QString();
    }

    // The made cards are a run of the notes around the visible part, in
    // order in the map and the layout, each at its place in the whole list,
    // and every note in view has its card.
    bool MadeCardsInPlace() const
    {
        const QList<int> made = CardFrames();
        const QList<int>& frames = panel->GetNoteFrames();
        const qsizetype first = made.isEmpty() ? -1 : frames.indexOf(made.first());
        if (first < 0 || LayoutFrames() != made || frames.mid(first, made.size()) != made)
            return false;
        const int stride = NoteWidget::kHeight + 4;
        if (panel->GetCards().value(made.first())->y() != 4 + int(first) * stride)
            return false;
        const int viewTop = panel->GetScrollArea()->verticalScrollBar()->value();
        const int viewBottom = viewTop + panel->GetScrollArea()->viewport()->height();
        for (qsizetype i = std::max<qsizetype>(0, viewTop / stride - 1); i < frames.size(); ++i) {
            const int top = 4 + int(i) * stride;
            if (top >= viewBottom)
                break;
            if (top + NoteWidget::kHeight > viewTop && !panel->GetCards().contains(frames.at(i)))
                return false;
        }
        return true;
    }

    // Runs fn once the next menu has popped up, then closes it.
    static void WhileMenuOpen(std::function<void(QMenu*)> fn)
    {
        QTimer::singleShot(0, [fn] {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            fn(menu);
            menu->close();
        });
    }

private slots:
    void initTestCase()
    {
        settings::InitFonts();
        bars.Build();
        panel = new NotesPanel(bars.manager.get(), bars.global);
        panel->resize(300, 400);
        panel->show();
        sourceA = bars.Import(testsupport::MediaPath(QStringLiteral("h264_gop24.mp4")));
        sourceB = bars.Import(testsupport::MediaPath(QStringLiteral("h264_2997.mp4")));
        a = bars.TimelineOf(sourceA);
        b = bars.TimelineOf(sourceB);
    }

    void init()
    {
        settings::pausePlaybackOnSeek = false;
        bars.Show(sourceA, false);
        QCOMPARE(panel->GetTimeline(), a);
        bars.Av()->Pause();
        bars.global->SetDisplayFormat(TimeControlDisplayFormat::FramesGlobal);
        a->SetTimeControlFrameOffsetOverride(0, true);
        bars.manager->DeleteAllNotes(a);
        bars.manager->DeleteAllNotes(b);
        bars.manager->RemoveBookmarks(a, true, false, false, QStringLiteral("x"));
        bars.GoTo(0);
    }

    void cleanup()
    {
        if (panel->GetEditorWindow())
            panel->GetEditorWindow()->reject();
        bars.manager->ClearUndoStack();
    }

    void cleanupTestCase()
    {
        delete panel;
        bars.TearDown();
    }

    void cardsFollowTheNotes()
    {
        Note(a, 30, QStringLiteral("thirty"));
        Note(a, 10, QStringLiteral("ten"), 2);
        Note(a, 20, QStringLiteral("   ")); // whitespace only still gets a card
        QCOMPARE(CardFrames(), (QList<int>{10, 20, 30}));
        QCOMPARE(LayoutFrames(), (QList<int>{10, 20, 30}));
        QCOMPARE(panel->GetCards().value(10)->GetLabelIndex(), 2);

        NoteWidget* ten = panel->GetCards().value(10);
        Note(a, 10, QStringLiteral("ten again"), 4);
        QCOMPARE(panel->GetCards().value(10), ten); // kept, updated
        QCOMPARE(ten->GetTextView()->GetMarkdown(), QStringLiteral("ten again"));
        QCOMPARE(ten->GetLabelIndex(), 4);

        bars.manager->DeleteNote(a, 20);
        QCOMPARE(LayoutFrames(), (QList<int>{10, 30}));
        bars.Undo()->undo();
        QCOMPARE(LayoutFrames(), (QList<int>{10, 20, 30}));
    }

    void headersFollowFormatAndOffset()
    {
        Note(a, 48, QStringLiteral("n"));
        a->SetTimeControlFrameOffsetOverride(1000, true);
        a->NotifyTimeControlFrameOffsetChanged();
        QTRY_COMPARE(Header(48), QStringLiteral("<b>Frame 1048</b>"));
        bars.global->SetDisplayFormat(TimeControlDisplayFormat::Timecode);
        QVERIFY(!Header(48).contains(QLatin1String("Frame")));
        QCOMPARE(Header(48), QStringLiteral("<b>%1</b>").arg(bars.global->FormatFrameText(48, true, -1, false)));
    }

    void highlightFollowsThePlayhead()
    {
        Note(a, 5, QStringLiteral("five"));
        Note(a, 7, QStringLiteral("seven"));
        bars.GoTo(6);
        QVERIFY(!panel->GetSelectedCard());
        bars.GoTo(7);
        QTRY_COMPARE(panel->GetSelectedCard(), panel->GetCards().value(7));
        QCOMPARE(panel->GetSelectedCard()->GetFrameColor(), NoteWidget::HighlightFrameColor());

        // Playing shows the normal colour, pausing the highlight again.
        panel->OnPlaybackStateChanged(true);
        QCOMPARE(panel->GetCards().value(7)->GetFrameColor(), NoteWidget::NormalFrameColor());
        panel->OnPlaybackStateChanged(false);
        QCOMPARE(panel->GetCards().value(7)->GetFrameColor(), NoteWidget::HighlightFrameColor());
    }

    void scrubbingHighlightsOnRelease()
    {
        Note(a, 48, QStringLiteral("n"));
        bars.GoTo(10);
        QTest::mousePress(bars.global, Qt::LeftButton, {}, QPoint(bars.global->XForFrame(10), 20));
        panel->HighlightNoteAtFrame(48);
        QCOMPARE(panel->GetSelectedCard(), panel->GetCards().value(48));
        QVERIFY(!panel->GetSelectedCard()->IsSelected()); // not marked while held
        QTest::qWait(250);
        QVERIFY(!panel->GetSelectedCard()->IsSelected());
        QTest::mouseRelease(bars.global, Qt::LeftButton, {}, QPoint(bars.global->XForFrame(10), 20));
        bars.GoTo(48);
        QTRY_VERIFY(panel->GetCards().value(48)->IsSelected());
    }

    void scrollPositionIsKeptPerTimeline()
    {
        bars.GoTo(1); // no card under the playhead to scroll to
        for (int f = 0; f < 90; f += 6)
            Note(a, f, QStringLiteral("note %1").arg(f));
        QScrollBar* bar = panel->GetScrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 200);
        bar->setValue(200);

        bars.Show(sourceB, false);
        QCOMPARE(panel->GetTimeline(), b);
        QVERIFY(panel->GetCards().isEmpty());
        QCOMPARE(a->GetNotesScrollPosition(), 200);

        bars.Show(sourceA, false);
        QCOMPARE(panel->GetNoteFrames().size(), 15);
        panel->repaint();
        QTRY_COMPARE(bar->value(), 200);
        QCOMPARE(a->GetNotesScrollPosition(), 0);
    }

    // Ten thousand notes in one undoable batch: the list holds them all in
    // order with cards made only around the visible part (start, middle,
    // end); one undo removes the whole batch, one redo brings it back.
    void batchOfTenThousand()
    {
        const QUuid longId = bars.AddTimeline(QList<QUuid>(105, sourceA)); // 10,080 frames
        Timeline* timeline = bars.Show(longId, false);
        QCOMPARE(panel->GetTimeline(), timeline);
        bars.GoTo(200); // no note there: nothing to scroll back to
        QMap<int, QString> notes;
        for (int i = 0; i < 10000; ++i)
            notes.insert(i + i / 200, QStringLiteral("note %1").arg(i));
        const int undoCount = bars.Undo()->count();
        bars.manager->ImportNotes(timeline, notes, true);
        QCOMPARE(bars.Undo()->count(), undoCount + 1);
        QCOMPARE(panel->GetNoteFrames(), notes.keys());
        QVERIFY(panel->GetCards().size() < 40);

        QScrollBar* bar = panel->GetScrollArea()->verticalScrollBar();
        QTRY_COMPARE(bar->maximum(), 10000 * (NoteWidget::kHeight + 4) - panel->GetScrollArea()->viewport()->height());
        QCOMPARE(CardFrames().first(), notes.firstKey());
        QTRY_VERIFY(MadeCardsInPlace());
        bar->setValue(bar->maximum() / 2);
        QTRY_VERIFY(MadeCardsInPlace());
        QVERIFY(CardFrames().contains(notes.keys().at(5000)));
        QCOMPARE(Header(CardFrames().first()), QStringLiteral("<b>%1</b>").arg(panel->FormatNoteHeader(CardFrames().first())));
        bar->setValue(bar->maximum());
        QTRY_VERIFY(MadeCardsInPlace());
        QCOMPARE(CardFrames().last(), notes.lastKey());

        // The playhead's note is selected, made card or not, and scrolled to.
        bars.GoTo(notes.keys().at(100));
        QCOMPARE(panel->GetSelectedFrame(), notes.keys().at(100));
        panel->ScrollToSelectedNote();
        QTRY_COMPARE(panel->GetSelectedCard(), panel->GetCards().value(notes.keys().at(100)));
        QVERIFY(panel->GetSelectedCard()->IsSelected());

        bars.manager->Undo();
        QVERIFY(panel->GetNoteFrames().isEmpty());
        QVERIFY(panel->GetCards().isEmpty());
        QVERIFY(timeline->GetFrameBookmarks().isEmpty());
        bars.manager->Redo();
        QCOMPARE(panel->GetNoteFrames(), notes.keys());
        QCOMPARE(timeline->GetFrameBookmark(notes.lastKey())->note, notes.last());
        bars.manager->Undo();
        QVERIFY(timeline->GetFrameBookmarks().isEmpty());
    }

    void nullTimelineSignals()
    {
        Note(a, 3, QStringLiteral("x"));
        emit bars.Av()->PrimaryTimelineChanged(nullptr, false);
        QCOMPARE(panel->GetTimeline(), a);
        QCOMPARE(CardFrames(), QList<int>{3});
        emit bars.Av()->PrimaryTimelineChanged(nullptr, true);
        QCOMPARE(panel->GetTimeline(), nullptr);
        QVERIFY(panel->GetCards().isEmpty());
        QCOMPARE(panel->GetCardsLayout()->count(), 0);
        emit bars.Av()->PrimaryTimelineChanged(a, false);
        QCOMPARE(CardFrames(), QList<int>{3});
    }

    void deletingKeepsStrokes()
    {
        Note(a, 4, QStringLiteral("annotated"));
        Note(a, 5, QStringLiteral("plain"));
        a->GetFrameBookmark(4)->strokes.append(AnnotationStroke());
        panel->DeleteNote(4);
        panel->DeleteNote(5);
        QVERIFY(panel->GetCards().isEmpty());
        QVERIFY(a->GetFrameBookmark(4));
        QCOMPARE(a->GetFrameBookmark(4)->strokes.size(), 1);
        QVERIFY(!a->GetFrameBookmark(5));

        // The selected card's delete works the same; DeleteAllNotes too.
        Note(a, 6, QStringLiteral("six"));
        Note(a, 8, QStringLiteral("eight"));
        bars.GoTo(6);
        QTRY_VERIFY(panel->GetSelectedCard());
        panel->DeleteSelectedNote();
        QTRY_COMPARE(CardFrames(), QList<int>{8});
        panel->DeleteAllNotes();
        QVERIFY(panel->GetCards().isEmpty());
        QCOMPARE(a->GetFrameBookmark(4)->strokes.size(), 1);
    }

    // A change from the client API or an undo while a card's menu is open
    // removes the card; it goes at once from the list, and is deleted only
    // after its menu has returned.
    void bookmarkChangeInsideACardMenu()
    {
        Note(a, 12, QStringLiteral("twelve"));
        NoteWidget* card = panel->GetCards().value(12);
        QPointer<NoteWidget> watched(card);
        QSignalSpy deleteRequested(card, &NoteWidget::DeleteNoteRequested);

        WhileMenuOpen([this](QMenu*) {
            bars.manager->RemoveFrameBookmark(a, 12);
            QVERIFY(panel->GetCards().isEmpty());
            QCOMPARE(panel->GetCardsLayout()->count(), 0);
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 40), card->mapToGlobal(QPoint(10, 40)));
        QApplication::sendEvent(card, &event);
        QVERIFY(watched); // still alive right after its menu
        QTRY_VERIFY(!watched);

        Note(a, 13, QStringLiteral("thirteen"));
        card = panel->GetCards().value(13);
        watched = card;
        WhileMenuOpen([this](QMenu* menu) {
            QCOMPARE(menu, panel->GetLabelMenu());
            bars.Undo()->undo(); // the note goes
        });
        card->ShowLabelMenu();
        QVERIFY(panel->GetCards().isEmpty());
        QTRY_VERIFY(!watched);
        // The shared menu reaches no card any more.
        panel->GetLabelMenu()->actions().first()->trigger();

        // Delete from the context menu runs after the menu has returned.
        Note(a, 14, QStringLiteral("fourteen"));
        card = panel->GetCards().value(14);
        WhileMenuOpen([](QMenu* menu) {
            menu->setActiveAction(menu->actions().at(1)); // "Delete"
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent again(QContextMenuEvent::Mouse, QPoint(10, 40), card->mapToGlobal(QPoint(10, 40)));
        QApplication::sendEvent(card, &again);
        QTRY_VERIFY(panel->GetCards().isEmpty());
        QVERIFY(!a->GetFrameBookmark(14));
    }

    void editorModesAndLabels()
    {
        Note(a, 20, QStringLiteral("saved"));
        bars.GoTo(20);
        panel->AddOrEditNote();
        NoteEditorWindow* window = panel->GetEditorWindow();
        QVERIFY(window && window->isVisible());
        QVERIFY(!window->IsEditMode()); // a saved note from the key binding: view mode
        QCOMPARE(window->GetFrame(), 20);
        window->reject();
        panel->ShowNoteEditor(true);
        QVERIFY(window->IsEditMode());

        // A label from the editor is stored at once.
        window->GetEditor()->SetLabelIndex(1);
        emit window->LabelIndexChangeRequested(20, 1);
        QCOMPARE(a->GetFrameBookmark(20)->noteLabel, 1);

        // A new note starts in edit mode; its label waits for the save.
        window->reject();
        bars.GoTo(21);
        panel->AddOrEditNote();
        QVERIFY(window->IsEditMode());
        emit window->LabelIndexChangeRequested(21, 3);
        QVERIFY(!a->GetFrameBookmark(21));
        QTest::keyClicks(window->GetEditor()->GetTextEdit(), QStringLiteral("new"));
        window->GetEditor()->SetLabelIndex(3);
        window->GetEditor()->Save();
        QVERIFY(!window->isVisible());
        QCOMPARE(a->GetFrameBookmark(21)->note, QStringLiteral("new\n\n"));
        QCOMPARE(a->GetFrameBookmark(21)->noteLabel, 3);
        QCOMPARE(CardFrames(), (QList<int>{20, 21}));
    }

    // A draft belongs to its timeline and frame: hidden by a click elsewhere,
    // it comes back on the same frame of the same timeline only, and its
    // save goes to the timeline it was written on.
    void draftsStayWithTheirTimeline()
    {
        bars.GoTo(10);
        panel->AddOrEditNote();
        NoteEditorWindow* window = panel->GetEditorWindow();
        QTest::keyClicks(window->GetEditor()->GetTextEdit(), QStringLiteral("draft on A"));
        window->accept(); // as a click elsewhere does
        panel->AddOrEditNote();
        QVERIFY(window->IsModified()); // same frame, same timeline: kept
        window->accept();

        bars.Show(sourceB, false);
        bars.GoTo(10);
        panel->AddOrEditNote();
        QVERIFY(!window->IsModified()); // B's frame 10 starts empty
        QVERIFY(window->GetEditor()->GetTextEdit()->toPlainText().isEmpty());
        window->accept();

        // Written on A, saved while B is followed: the note lands on A.
        bars.Show(sourceA, false);
        bars.GoTo(10);
        panel->AddOrEditNote();
        QTest::keyClicks(window->GetEditor()->GetTextEdit(), QStringLiteral("for A"));
        bars.Show(sourceB, false);
        window->GetEditor()->Save();
        QVERIFY(a->GetFrameBookmark(10));
        QCOMPARE(a->GetFrameBookmark(10)->note, QStringLiteral("for A\n\n"));
        QVERIFY(!b->GetFrameBookmark(10));
    }
};

QTEST_MAIN(TestNotesPanel)
#include "tst_notespanel.moc"
