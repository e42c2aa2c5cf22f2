// The note card: fitting the preview by whole paragraphs with the "more..."
// link (whole inside the card, below the start of a paragraph too tall for
// it), the label colours and the highlight, clicks, the label menu's guard
// and the wheel.
#include "ui/sidebar/MoreTextEdit.h"
#include "ui/sidebar/NotePreviewPart.h"
#include "ui/sidebar/NoteWidget.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

// Drives NoteWidget cards through their calls, signals and synthetic mouse and wheel events, then
// reads back the text, geometry or pixels they produce. Functions ending in _data supply rows to
// the test named before that suffix, which QtTest runs once per row. Small helpers build notes of
// a chosen length or table size and read what a card shows. Each test makes its own cards, so none
// passes from one test to another. How much text fits depends on the final layout, so the tests
// that measure it first wait until the card is exposed.
class TestNoteWidget : public QObject
{
    Q_OBJECT

private:
    // Numbers the paragraphs from 1 so a test can tell which ones were dropped, and starts each
    // with one capitalised "Paragraph" so they can be counted. A blank line joins them, with none
    // at the end.
    static QString Paragraphs(int count)
    {
        QStringList paragraphs;
        for (int i = 1; i <= count; ++i)
            paragraphs.append(QStringLiteral("Paragraph %1 of the note, with some more words.").arg(i));
        return paragraphs.join(QStringLiteral("\n\n"));
    }

    // Gives a header line, a dash line and then rows body lines, hence the rows + 2. Table(1, 2)
    // is "| c0 | c1 |", "|---|---|", "| c0 | c1 |". The last newline is chopped so that the result
    // can be compared exactly with a cut table.
    static QString Table(int rows, int columns)
    {
        QString table;
        for (int row = 0; row < rows + 2; ++row) {
            for (int column = 0; column < columns; ++column)
                table += row == 1 ? QStringLiteral("|---") : QStringLiteral("| c%1 ").arg(column);
            table += QStringLiteral("|\n");
        }
        table.chop(1);
        return table;
    }

    // Plain text as laid out, so Markdown marks are gone and the link reads just "more...". It is
    // what fits, not the whole note, which GetMarkdown returns.
    static QString Shown(const NoteWidget& card) { return card.GetTextView()->toPlainText(); }

private slots:
    // QtTest runs this once before the first test. Fonts have to be set before a card is laid out,
    // since line heights and widths decide what fits.
    void initTestCase() { settings::InitFonts(); }

    void paragraphSplitting_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("paragraphs");
        // Several blank lines in a row separate just once, and the newline at the end adds no
        // empty paragraph.
        QTest::newRow("runs of lines") << "a\nb\n\n\nc\n" << QStringList{"a\nb", "c"};
        QTest::newRow("fence keeps blank lines")
            << "x\n\n```\none\n\ntwo\n```\n\ny" << QStringList{"x", "```\none\n\ntwo\n```", "y"};
        // The fence is recognised behind two spaces, and the indentation stays in the paragraph.
        QTest::newRow("indented fence") << "  ```\n\n  ```" << QStringList{"  ```\n\n  ```"};
        QTest::newRow("blank only") << "\n  \n" << QStringList{};
    }

    void paragraphSplitting()
    {
        QFETCH(QString, markdown);
        QFETCH(QStringList, paragraphs);
        QCOMPARE(MoreTextEdit::SplitParagraphs(markdown), paragraphs);
    }

    void previewFitsWholeParagraphs()
    {
        // At 400 pixels wide all three paragraphs fit, so this is the case without a link that the
        // narrower sizes are compared with.
        NoteWidget card(10, 0, Paragraphs(3), -1, nullptr);
        card.resize(400, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(!card.GetTextView()->IsTruncated());
        QVERIFY(!Shown(card).contains(QLatin1String("more...")));

        // Narrower: paragraphs drop from the end, the link comes back.
        card.resize(90, 150);
        QTRY_VERIFY(card.GetTextView()->IsTruncated());
        const QString shown = Shown(card);
        QVERIFY(shown.endsWith(QLatin1String("more...")));
        QVERIFY(shown.contains(QLatin1String("Paragraph 1")));
        QVERIFY(!shown.contains(QLatin1String("Paragraph 3")));
        const QTextDocument* document = card.GetTextView()->document();
        QVERIFY(document->size().height() <= card.GetTextView()->viewport()->height());

        // The largest fit: one paragraph more would not fit.
        card.resize(200, 150);
        QTRY_VERIFY(card.GetTextView()->IsTruncated() || !Shown(card).contains(QLatin1String("more...")));
        // Twelve paragraphs are more than the card can hold at this size, so the fit has to stop
        // somewhere between the first and the last.
        card.GetTextView()->SetMarkdown(Paragraphs(12));
        const int kept = int(Shown(card).count(QLatin1String("Paragraph")));
        // The upper bound also makes the probe below meaningful: with kept below 12, paragraph
        // kept + 1 really exists in the note.
        QVERIFY(kept >= 1 && kept < 12);
        // Shows that the fit is the largest one by laying out one paragraph more, plus the link,
        // in a view of the same size. If 2 were kept, the probe holds 3 and has to be taller than
        // the card's viewport.
        MoreTextEdit probe;
        probe.resize(card.GetTextView()->size());
        probe.show();
        QStringList more;
        for (int i = 1; i <= kept + 1; ++i)
            more.append(QStringLiteral("Paragraph %1 of the note, with some more words.").arg(i));
        // This is Qt's own setMarkdown, which lays out all it is given. SetMarkdown would trim the
        // text to fit and the height could never show an overflow.
        probe.setMarkdown(more.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n[more...](more)"));
        QVERIFY(probe.document()->size().height() > card.GetTextView()->viewport()->height());
    }

    void tallFirstParagraphIsCutAndFenceStaysWhole()
    {
        QString tall;
        for (int i = 0; i < 60; ++i)
            tall += QStringLiteral("word ");
        NoteWidget card(1, 0, tall + QStringLiteral("\n\nsecond"), -1, nullptr);
        card.resize(200, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QVERIFY(card.GetTextView()->IsTruncated());
        QVERIFY(Shown(card).startsWith(QLatin1String("word")));
        QVERIFY(!Shown(card).contains(QLatin1String("second")));
        QVERIFY(Shown(card).endsWith(QLatin1String("more...")));

        // A fence with blank lines is shown whole or left out whole.
        card.SetText(QStringLiteral("intro\n\n```\nA\n\nB\n\nC\n\nD\n\nE\n\nF\n```\n\nend"));
        const QString shown = Shown(card);
        QVERIFY(shown.contains(QLatin1String("intro")));
        // Capital A and F occur in this note just as the fence's first and last lines, so equal
        // answers mean that both ends are shown or both are missing. Either outcome passes; a
        // fence cut in the middle does not.
        QCOMPARE(shown.contains(QLatin1String("A")), shown.contains(QLatin1String("F")));
    }

    // "more..." lies whole inside the card whatever the first paragraph is,
    // with the paragraph's start above it: a 20 x 20 table of "|-|" rows
    // (one paragraph to Qt's reader), one long line, a tall fence, a long
    // list, an unbroken word.
    void moreLinkLiesInsideTheCard_data()
    {
        QTest::addColumn<QString>("markdown");
        QString dashTable;
        for (int row = 0; row < 20; ++row) {
            // Row 1 is the dash line with a single dash per column, unlike the three that Table
            // writes. Cells are numbered through, so row 0 holds 0 to 19 and row 2 starts at 40.
            for (int column = 0; column < 20; ++column)
                dashTable += row == 1 ? QStringLiteral("|-") : QStringLiteral("| %1 ").arg(row * 20 + column);
            dashTable += QStringLiteral("|\n");
        }
        QString line, fence = QStringLiteral("```\n"), list;
        for (int i = 0; i < 120; ++i)
            line += QStringLiteral("word%1 ").arg(i);
        for (int i = 0; i < 30; ++i) {
            fence += QStringLiteral("code line %1\n").arg(i);
            // No blank line between the items, so the list counts as one paragraph and can't be
            // shortened by dropping whole paragraphs.
            list += QStringLiteral("- item %1\n").arg(i);
        }
        fence += QStringLiteral("```");
        QTest::newRow("dash table") << dashTable + QStringLiteral("\nafter");
        QTest::newRow("long line") << line;
        QTest::newRow("tall fence") << fence + QStringLiteral("\n\nafter");
        QTest::newRow("long list") << list;
        QTest::newRow("unbroken word") << QString(3000, QLatin1Char('w'));
    }

    void moreLinkLiesInsideTheCard()
    {
        QFETCH(QString, markdown);
        // Line breaks change with the width, so each width gets a new card and nothing is left
        // over from an earlier fit.
        for (const int width : {160, 240, 320, 400}) {
            NoteWidget card(1, 0, markdown, -1, nullptr);
            card.resize(width, 150);
            card.show();
            QVERIFY(QTest::qWaitForWindowExposed(&card));
            MoreTextEdit* view = card.GetTextView();
            QVERIFY(view->IsTruncated());
            const QTextBlock link = view->document()->lastBlock();
            QCOMPARE(link.text(), QStringLiteral("more..."));
            // The 1 is the newline between the link's block and the one before it. "more..." has 7
            // characters, so at least 9 are needed for any text to stand above it.
            QVERIFY(view->toPlainText().size() > link.text().size() + 1); // something above it
            QTextLayout* layout = link.layout();
            QVERIFY(layout->lineCount() == 1);
            // naturalTextRect is relative to the block's layout; adding the layout's position
            // gives document coordinates, and taking off the scroll values below gives viewport
            // coordinates. toAlignedRect rounds outwards, so even a partly covered pixel has to
            // lie inside.
            const QRectF line = layout->lineAt(0).naturalTextRect().translated(layout->position());
            const QRect inViewport = line.toAlignedRect().translated(-view->horizontalScrollBar()->value(),
                                                                     -view->verticalScrollBar()->value());
            const QString where = QStringLiteral("link %1,%2 %3x%4, viewport %5x%6")
                                      .arg(inViewport.x())
                                      .arg(inViewport.y())
                                      .arg(inViewport.width())
                                      .arg(inViewport.height())
                                      .arg(view->viewport()->width())
                                      .arg(view->viewport()->height());
            QVERIFY2(view->viewport()->rect().contains(inViewport), qPrintable(where));
            // Checked again in the card's coordinates, because a viewport reaching past the card's
            // contents would still contain the link while the card clipped it.
            const QRect inCard(view->viewport()->mapTo(&card, inViewport.topLeft()), inViewport.size());
            QVERIFY2(card.contentsRect().contains(inCard), qPrintable(where));
        }
    }

    // The part of a note the preview lays out: whole lines up to the budget,
    // a first line cut, a table's first rows and columns; short notes whole.
    void previewPartIsBounded_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("lastWhole");
        const QString word(5000, QLatin1Char('w'));
        QTest::newRow("short note whole") << "a\n\nb" << "a\n\nb" << false << true;
        QTest::newRow("long word cut") << word << word.left(100) << true << false;
        // A budget of 100 would end inside the long word, so the cut goes back to the space at
        // index 80 and drops the space too.
        QTest::newRow("cut at a space") << QString(80, QLatin1Char('x')) + QStringLiteral(" ") + word
                                        << QString(80, QLatin1Char('x')) << true << false;
        // The blank line closes the paragraph "one", so the last one kept is whole although the
        // text was cut. In the next row the long word continues the same paragraph, so lastWhole
        // is false.
        QTest::newRow("paragraph left out whole") << "one\n\n" + word << "one\n" << true << true;
        QTest::newRow("paragraph left out in part") << "one\ntwo\n" + word << "one\ntwo" << true << false;
        // Comes to 64 characters, within the budget of 100.
        QTest::newRow("small table whole") << Table(2, 3) << Table(2, 3) << false << true;
        QTest::newRow("wide table's first columns")
            << Table(1, 20) << Table(1, NotePreviewPart::kTableColumns) << true << false;
        // The expected text ends with the last kept row: neither a newline nor the paragraph after
        // the table follows.
        QTest::newRow("long table's first rows")
            << Table(40, 2) + QStringLiteral("\n\nafter") << Table(NotePreviewPart::kTableRows, 2) << true << false;
    }

    void previewPartIsBounded()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, text);
        QFETCH(bool, cut);
        QFETCH(bool, lastWhole);
        const NotePreviewPart part = NotePreviewPart::Of(markdown, 100);
        QCOMPARE(part.text, text);
        QCOMPARE(part.cut, cut);
        QCOMPARE(part.lastWhole, lastWhole);
    }

    // However long the note, the card lays out no more than its budget: its
    // first paragraph (cut) and the link; a huge table shows its first rows
    // and columns.
    void hugeNotesShowTheirStartAndTheLink()
    {
        NoteWidget card(1, 0, QString(1 << 20, QLatin1Char('w')), -1, nullptr);
        card.resize(300, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        MoreTextEdit* view = card.GetTextView();
        QVERIFY(view->IsTruncated());
        QVERIFY(Shown(card).startsWith(QLatin1String("www")));
        QVERIFY(Shown(card).endsWith(QLatin1String("more...")));
        // The 16 leaves room for the 7 characters of the link and for block separators, which
        // characterCount counts as well.
        QVERIFY(view->document()->characterCount() <= MoreTextEdit::kMaxPreviewBudget + 16);
        QCOMPARE(view->GetMarkdown().size(), 1 << 20); // the note itself is kept whole

        // No event loop runs between SetText and the checks, so the card has to fit its new text
        // before SetText returns.
        card.SetText(Table(500, 500));
        QVERIFY(view->IsTruncated());
        QVERIFY(Shown(card).endsWith(QLatin1String("more...")));
        QTextTable* table = nullptr;
        // Keeps the first table found; qobject_cast gives null for frames that are not tables.
        for (QTextFrame* frame : view->document()->rootFrame()->childFrames())
            table = table ? table : qobject_cast<QTextTable*>(frame);
        QVERIFY(table);
        QCOMPARE(table->columns(), NotePreviewPart::kTableColumns);
        // The extra row is the header. The dash line makes no row of its own.
        QCOMPARE(table->rows(), NotePreviewPart::kTableRows + 1);

        // Paragraphs before a huge one are shown whole, the huge one left out.
        card.SetText(QStringLiteral("first\n\n") + QString(1 << 20, QLatin1Char('w')));
        QVERIFY(view->IsTruncated());
        QCOMPARE(Shown(card), QStringLiteral("first\nmore..."));
    }

    void labelColoursAndHighlight()
    {
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        QList<NoteWidget*> cards;
        // 0, 3 and 5 have a colour; 6 and -1 have to look like a card without a label.
        for (int label : {0, 3, 5, 6, -1}) {
            cards.append(new NoteWidget(label + 10, 1000, QStringLiteral("Label %1").arg(label), label, nullptr));
            // Adding a card to the layout makes column its parent, which deletes it at the end of
            // the test.
            layout->addWidget(cards.last());
        }
        column.resize(260, 800);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        cards[1]->SetHighlighted(true);
        // The argument decides just the frame colour. The card counts as selected either way, as
        // IsSelected shows below.
        cards[2]->SetHighlighted(false);
        // Taken after both highlight calls, as the pixel checks read this picture. The later
        // ClearHighlight isn't in it and is checked through GetFrameColor instead.
        const QImage shot = column.grab().toImage();
        shot.save(QDir::temp().filePath(QStringLiteral("lmv-notecards.png")));

        const auto headerColor = [&](NoteWidget* card) {
            const QLabel* header = card->findChild<QLabel*>();
            // The bottom left corner of the header shows its background, away from the letters.
            // The picture is in device pixels, so the point is scaled by the pixel ratio: on a
            // screen with ratio 2, (1, 19) is read at (2, 38).
            const QPoint p = header->mapTo(&column, QPoint(1, header->height() - 1));
            return shot.pixelColor(p * shot.devicePixelRatio());
        };
        QCOMPARE(headerColor(cards[0]), settings::noteLabelColors.at(0));
        QCOMPARE(headerColor(cards[1]), settings::noteLabelColors.at(3));
        QCOMPARE(headerColor(cards[2]), settings::noteLabelColors.at(5));
        const QColor plain = QLabel().palette().color(QPalette::Window);
        QCOMPARE(headerColor(cards[3]), plain);
        QCOMPARE(headerColor(cards[4]), plain);

        const auto frameColor = [&](NoteWidget* card) {
            const QPoint p = card->mapTo(&column, QPoint(0, card->height() / 2));
            return shot.pixelColor(p * shot.devicePixelRatio());
        };
        QCOMPARE(frameColor(cards[1]), NoteWidget::HighlightFrameColor());
        QCOMPARE(frameColor(cards[2]), NoteWidget::NormalFrameColor());
        QVERIFY(cards[2]->IsSelected());
        cards[1]->ClearHighlight();
        QVERIFY(!cards[1]->IsSelected());
        QCOMPARE(cards[1]->GetFrameColor(), NoteWidget::NormalFrameColor());
    }

    void clicksSeekAndOpenTheEditor()
    {
        NoteWidget card(4, 0, Paragraphs(20), -1, nullptr);
        card.resize(250, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QSignalSpy selected(&card, &NoteWidget::Selected);
        QSignalSpy edit(&card, &NoteWidget::EditRequested);
        QWidget* preview = card.GetTextView()->viewport();

        QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toInt(), 4);

        // While playing a click does nothing and a double click only seeks.
        card.SetPlaying(true);
        QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(selected.size(), 1);
        QTest::mouseDClick(preview, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(selected.size(), 2);
        QCOMPARE(edit.size(), 0);
        // Marks the card as selected without the highlight colour, so the next double click has
        // nothing left to seek to.
        card.SetHighlighted(false);
        QTest::mouseDClick(preview, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(selected.size(), 2); // selected already

        // Paused: a double click opens the editor in view mode, the link too,
        // the edit button in edit mode.
        card.SetPlaying(false);
        card.ClearHighlight();
        QTest::mouseDClick(preview, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(edit.last().first().toBool(), false);
        QVERIFY(card.GetTextView()->IsTruncated());
        const QRect link = [&] {
            // The cursor stands at the start of the link's block, so its rectangle is a thin caret
            // left of the "m". The click below moves 12 pixels to the right to land on the text.
            QTextCursor cursor(card.GetTextView()->document()->lastBlock());
            return card.GetTextView()->cursorRect(cursor);
        }();
        card.ClearHighlight();
        selected.clear();
        edit.clear();
        QTest::mouseClick(preview, Qt::LeftButton, {}, link.center() + QPoint(12, 0));
        QCOMPARE(edit.size(), 1);
        QCOMPARE(edit.first().first().toBool(), false);
        QVERIFY(!selected.isEmpty()); // an unselected card seeks first
        card.GetEditButton()->clicked();
        QCOMPARE(edit.last().first().toBool(), true);
    }

    void labelMenuGuardAndDisconnect()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("Low"))->setData(0);
        menu.addAction(QStringLiteral("Clear Label"))->setData(-1);
        // The menu is declared before the card and so outlives it, as the card keeps using it
        // without owning it.
        NoteWidget card(9, 0, QStringLiteral("x"), 0, &menu);
        card.show();
        QSignalSpy changed(&card, &NoteWidget::LabelIndexChangeRequested);

        // Has to be queued before ShowLabelMenu, which runs an event loop while the menu is open
        // and returns once it is hidden. The trigger comes before the hide, while the action still
        // reaches the card.
        QTimer::singleShot(0, &menu, [&menu] { menu.actions().at(1)->trigger(); menu.hide(); });
        card.ShowLabelMenu();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first(), (QVariantList{9, -1}));

        // The click that closed the menu does not reopen it.
        bool reopened = false;
        // If the menu stays closed this may not run at all, and reopened keeps its false. With the
        // menu as context, a timer still pending at the end is dropped with it and can't touch the
        // locals it captured.
        QTimer::singleShot(0, &menu, [&] { reopened = menu.isVisible(); menu.hide(); });
        card.ShowLabelMenu();
        QVERIFY(!reopened);
        // Actions reach the card only while its menu is open.
        menu.actions().at(0)->trigger();
        QCOMPARE(changed.size(), 1);
    }

    // The preview leaves the wheel to its parents (Qt passes an ignored
    // wheel event on to the notes list); it never scrolls itself.
    void wheelIsLeftToTheList()
    {
        NoteWidget card(0, 0, Paragraphs(30), -1, nullptr);
        card.resize(250, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QWidget* preview = card.GetTextView()->viewport();
        const QPoint at(20, 20);
        // One notch downwards over a note much longer than the card, so a preview that scrolled
        // itself would move off 0. Events start out accepted, so isAccepted is false just when the
        // wheel was ignored.
        QWheelEvent wheel(at, preview->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview, &wheel);
        QVERIFY(!wheel.isAccepted());
        QCOMPARE(card.GetTextView()->verticalScrollBar()->value(), 0);
    }
};

// Supplies main with the QApplication that widgets need. The moc file has to be included after the
// class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestNoteWidget)
#include "tst_notewidget.moc"
