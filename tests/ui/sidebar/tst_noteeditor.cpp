// The note editor: what a user types comes back unchanged after a save and a
// reload, the text styles, lists, bold and italic, the edit and view modes,
// and notes that name hostile image paths.
#include "ui/sidebar/MarkdownTextEdit.h"
#include "ui/sidebar/MoreTextEdit.h"
#include "ui/sidebar/NoteEditorWidget.h"
#include "ui/sidebar/NoteSourceText.h"
#include "ui/sidebar/NoteWidget.h"

#include "BlockWatchdog.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QtTest>

#include <sys/stat.h>

namespace {

// What a reader sees of a document: per block its text, heading level and
// list style (0 none), and whether any character is bold or italic.
struct BlockShape {
    QString text;
    int heading = 0;
    int list = 0;
    bool bold = false;
    bool italic = false;
    bool operator==(const BlockShape&) const = default;
};

QList<BlockShape> Shape(const QTextDocument* document)
{
    QList<BlockShape> shape;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        BlockShape s{block.text(), block.blockFormat().headingLevel(),
                     block.textList() ? int(block.textList()->format().style()) : 0};
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            s.bold = s.bold || (format.fontWeight() > QFont::Normal && s.heading == 0);
            s.italic = s.italic || format.fontItalic();
        }
        shape.append(s);
    }
    return shape;
}

char* toString(const BlockShape& s)
{
    const QString text = QStringLiteral("[%1 h%2 l%3%4%5]")
                             .arg(QString(s.text).replace(QChar::LineSeparator, QStringLiteral("<LS>")))
                             .arg(s.heading)
                             .arg(s.list)
                             .arg(s.bold ? " b" : "")
                             .arg(s.italic ? " i" : "");
    return qstrdup(text.toUtf8().constData());
}

} // namespace

class TestNoteEditor : public QObject
{
    Q_OBJECT

private:
    // A new note, shown in edit mode.
    static std::unique_ptr<NoteEditorWidget> NewEditor(QMenu* labelMenu = nullptr)
    {
        auto editor = std::make_unique<NoteEditorWidget>(labelMenu);
        editor->SetFrame(7);
        editor->SetText(QString());
        editor->SetEditMode(true);
        editor->show();
        editor->activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(editor.get())); }();
        editor->GetTextEdit()->setFocus();
        return editor;
    }

    static QString SaveOf(NoteEditorWidget* editor)
    {
        QSignalSpy saved(editor, &NoteEditorWidget::SaveRequested);
        editor->Save();
        return saved.isEmpty() ? QString() : saved.first().at(1).toString();
    }

    static FlatButton* Button(NoteEditorWidget* editor, const QString& toolTip)
    {
        for (FlatButton* button : editor->findChildren<FlatButton*>())
            if (button->toolTip() == toolTip)
                return button;
        return nullptr;
    }

    static void SelectAll(NoteEditorWidget* editor)
    {
        QTextCursor cursor = editor->GetTextEdit()->textCursor();
        cursor.select(QTextCursor::Document);
        editor->GetTextEdit()->setTextCursor(cursor);
    }

    // Types the keys: "\n" is Enter, "\r" is Shift+Enter.
    static void Type(NoteEditorWidget* editor, const QString& keys)
    {
        QWidget* edit = editor->GetTextEdit();
        for (const QChar c : keys) {
            if (c == u'\n')
                QTest::keyClick(edit, Qt::Key_Return);
            else if (c == u'\r')
                QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
            else
                QTest::keyClicks(edit, QString(c));
        }
    }

private slots:
    void initTestCase() { settings::InitFonts(); }

    void typedTextSurvivesSaveAndReload_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("heading mark") << "# 5";
        QTest::newRow("numbered") << "1. x";
        QTest::newRow("bracket number") << "1) z";
        QTest::newRow("bullet") << "- x";
        QTest::newRow("plus") << "+ y";
        QTest::newRow("quote") << "> x";
        QTest::newRow("rule") << "---";
        QTest::newRow("stars") << "*x*";
        QTest::newRow("underscores") << "a_b_c and __d__";
        QTest::newRow("link") << "[l](u)";
        QTest::newRow("image") << "![x](/dev/zero)";
        QTest::newRow("html") << "<b>x</b>";
        QTest::newRow("code") << "`t`";
        QTest::newRow("fence") << "```";
        QTest::newRow("backslashes") << "x\\ \\* \\";
        QTest::newRow("strike") << "~~s~~";
        QTest::newRow("table") << "| a | b |";
        QTest::newRow("entity") << "&amp; &#42;";
        QTest::newRow("tag") << "#tag";
        QTest::newRow("wrap starts a line with a number")
            << "word 1. word 1. word 1. word 1. word 1. word 1. word 1. word 1. word 1. word 1. word "
               "1. word 1. word 1.";
        QTest::newRow("line break") << "one\rtwo";
        QTest::newRow("line break in list-like text") << "- a\r- b";
        QTest::newRow("breaks in a heading-like line") << "# a\r\r## b";
        QTest::newRow("paragraphs") << "first\nsecond\nthird";
        QTest::newRow("heading-like paragraphs") << "# a\n1. b\n---";
    }

    void typedTextSurvivesSaveAndReload()
    {
        QFETCH(QString, keys);
        auto editor = NewEditor();
        Type(editor.get(), keys);
        QVERIFY(editor->IsModified());
        const QList<BlockShape> typed = Shape(editor->GetTextEdit()->document());
        const QString saved = SaveOf(editor.get());
        QVERIFY(!saved.isEmpty());

        auto reloaded = std::make_unique<NoteEditorWidget>(nullptr);
        reloaded->SetText(saved);
        QCOMPARE(Shape(reloaded->GetTextEdit()->document()), typed);
        // Saving what was loaded gives the same bytes.
        reloaded->SetEditMode(true);
        QTest::keyClicks(reloaded->GetTextEdit(), QStringLiteral("x"));
        QTest::keyClick(reloaded->GetTextEdit(), Qt::Key_Backspace);
        QCOMPARE(SaveOf(reloaded.get()), saved);
    }

    void structuredNoteRoundTrips()
    {
        const QString markdown = QStringLiteral("# Title\n\nSome **bold** and *italic*, 1. not a list.\n\n"
                                                "- one\n- two\n\n1. first\n2. second\n\n"
                                                "Code `a*b` here.\n\n```\nfence * # x\n\n- y\n```\n");
        auto editor = std::make_unique<NoteEditorWidget>(nullptr);
        editor->SetText(markdown);
        const QList<BlockShape> loaded = Shape(editor->GetTextEdit()->document());
        editor->SetEditMode(true);
        editor->show();
        QTest::keyClicks(editor->GetTextEdit(), QStringLiteral("!")); // at the end of the fence
        QTest::keyClick(editor->GetTextEdit(), Qt::Key_Backspace);
        const QString saved = SaveOf(editor.get());
        QVERIFY(saved.contains(QLatin1String("`a*b`")));
        QVERIFY(saved.contains(QLatin1String("fence * # x")));

        auto reloaded = std::make_unique<NoteEditorWidget>(nullptr);
        reloaded->SetText(saved);
        QCOMPARE(Shape(reloaded->GetTextEdit()->document()), loaded);
    }

    void headingOverBoldAndEnterAfterHeading()
    {
        auto editor = NewEditor();
        Type(editor.get(), QStringLiteral("Title"));
        SelectAll(editor.get());
        Button(editor.get(), QStringLiteral("Bold"))->clicked();
        QVERIFY(Shape(editor->GetTextEdit()->document()).first().bold);

        // Ctrl+Alt+2: heading 2 drops the bold; bold and italic are not offered.
        QTest::keyClick(editor->GetTextEdit(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(editor->GetHeadingLevel(), 2);
        QVERIFY(!Button(editor.get(), QStringLiteral("Bold"))->isEnabled());
        QVERIFY(!Button(editor.get(), QStringLiteral("Italic"))->isEnabled());
        QVERIFY(Button(editor.get(), QStringLiteral("Text Styles"))->IsChecked());

        QTest::keyClick(editor->GetTextEdit(), Qt::Key_End);
        Type(editor.get(), QStringLiteral("\nbody"));
        const QList<BlockShape> shape = Shape(editor->GetTextEdit()->document());
        QCOMPARE(shape.size(), 2);
        QCOMPARE(shape[0], (BlockShape{QStringLiteral("Title"), 2, 0}));
        QCOMPARE(shape[1], (BlockShape{QStringLiteral("body"), 0, 0}));
        QCOMPARE(editor->GetTextEdit()->fontWeight(), int(QFont::Normal));
        auto reloaded = std::make_unique<NoteEditorWidget>(nullptr);
        reloaded->SetText(SaveOf(editor.get()));
        QCOMPARE(Shape(reloaded->GetTextEdit()->document()), shape);

        // Shift+Enter keeps writing inside the heading.
        editor->SetEditMode(true);
        editor->GetTextEdit()->setTextCursor(QTextCursor(editor->GetTextEdit()->document()->firstBlock()));
        QTest::keyClick(editor->GetTextEdit(), Qt::Key_End);
        Type(editor.get(), QStringLiteral("\rsub"));
        const QList<BlockShape> withBreak = Shape(editor->GetTextEdit()->document());
        QCOMPARE(withBreak.first(), (BlockShape{QStringLiteral("Title\u2028sub"), 2, 0}));
        reloaded->SetText(SaveOf(editor.get()));
        QCOMPARE(Shape(reloaded->GetTextEdit()->document()), withBreak);
    }

    void styleShortcutsSetEachLevel()
    {
        auto editor = NewEditor();
        Type(editor.get(), QStringLiteral("x"));
        for (int level : {3, 1, 2, 0}) {
            QTest::keyClick(editor->GetTextEdit(), Qt::Key(Qt::Key_0 + level),
                            Qt::ControlModifier | Qt::AltModifier);
            QCOMPARE(editor->GetHeadingLevel(), level);
        }
        // Mixed levels in a selection read as -1.
        Type(editor.get(), QStringLiteral("\ny"));
        QTest::keyClick(editor->GetTextEdit(), Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
        SelectAll(editor.get());
        QCOMPARE(editor->GetHeadingLevel(), -1);
        QVERIFY(Button(editor.get(), QStringLiteral("Text Styles"))->IsChecked());
    }

    void listsToggleAndConvert()
    {
        auto editor = NewEditor();
        Type(editor.get(), QStringLiteral("a\nb\nc"));
        SelectAll(editor.get());
        editor->ToggleBulletList();
        QCOMPARE(editor->GetListStyle(), int(QTextListFormat::ListDisc));
        QVERIFY(Button(editor.get(), QStringLiteral("Bulleted List"))->IsChecked());
        QVERIFY(!Button(editor.get(), QStringLiteral("Text Styles"))->isEnabled());

        // Numbered on a bulleted list turns the whole list numbered.
        QTextCursor cursor(editor->GetTextEdit()->document()->findBlockByNumber(1));
        editor->GetTextEdit()->setTextCursor(cursor);
        editor->ToggleNumberedList();
        for (const BlockShape& block : Shape(editor->GetTextEdit()->document()))
            QCOMPARE(block.list, int(QTextListFormat::ListDecimal));
        // A line break inside an item stays in the item.
        QTest::keyClick(editor->GetTextEdit(), Qt::Key_End);
        Type(editor.get(), QStringLiteral("\rmore"));
        QCOMPARE(Shape(editor->GetTextEdit()->document()).size(), 3);

        auto reloaded = std::make_unique<NoteEditorWidget>(nullptr);
        reloaded->SetText(SaveOf(editor.get()));
        QCOMPARE(Shape(reloaded->GetTextEdit()->document()), Shape(editor->GetTextEdit()->document()));

        // Numbered again where the first block is numbered: all leave.
        editor->SetEditMode(true);
        SelectAll(editor.get());
        editor->ToggleNumberedList();
        for (const BlockShape& block : Shape(editor->GetTextEdit()->document()))
            QCOMPARE(block.list, 0);
        QCOMPARE(editor->GetTextEdit()->document()->firstBlock().blockFormat().indent(), 0);
    }

    void modesFollowClicks()
    {
        QMenu labelMenu;
        auto editor = std::make_unique<NoteEditorWidget>(&labelMenu);
        editor->SetFrame(3);
        editor->SetText(QStringLiteral("saved note"));
        editor->SetEditMode(false);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        FlatButton* save = Button(editor.get(), QStringLiteral("Save"));
        QVERIFY(!save->isVisible());
        QVERIFY(Button(editor.get(), QStringLiteral("Delete"))->isVisible());

        // Nothing to save while nothing can be undone.
        editor->SetEditMode(true);
        QSignalSpy saved(editor.get(), &NoteEditorWidget::SaveRequested);
        editor->Save();
        QCOMPARE(saved.size(), 0);

        // Header click leaves an unchanged note's edit mode; a click into the
        // text enters it again.
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(200, 3));
        QVERIFY(!editor->IsEditMode());
        QVERIFY(editor->GetTextEdit()->isReadOnly());
        QTest::keyClick(editor->GetTextEdit(), Qt::Key_Return); // read-only: no new paragraph
        QVERIFY(!editor->IsModified());
        QCOMPARE(editor->GetTextEdit()->document()->blockCount(), 1);
        QTest::mouseClick(editor->GetTextEdit()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(editor->IsEditMode());
        QTest::keyClicks(editor->GetTextEdit(), QStringLiteral("!"));
        QVERIFY(editor->IsModified());
        QVERIFY(save->isVisible());
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(200, 3));
        QVERIFY(editor->IsEditMode()); // typed: stays

        editor->Save();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().at(0).toInt(), 3);
        QVERIFY(!editor->IsEditMode());
    }

    void newNoteStaysInEditModeAndLabelsOnlyRecolour()
    {
        QMenu labelMenu;
        labelMenu.addAction(QStringLiteral("Low"))->setData(0);
        labelMenu.addAction(QStringLiteral("High"))->setData(2);
        auto editor = NewEditor(&labelMenu);
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        QVERIFY(editor->IsNew());
        QVERIFY(!Button(editor.get(), QStringLiteral("Delete"))->isVisible());
        QTest::mouseClick(editor.get(), Qt::LeftButton, {}, QPoint(200, 3));
        QVERIFY(editor->IsEditMode());

        QSignalSpy labelled(editor.get(), &NoteEditorWidget::LabelIndexChangeRequested);
        QTimer::singleShot(0, &labelMenu, [&labelMenu] { labelMenu.actions().at(1)->trigger(); labelMenu.close(); });
        editor->ShowLabelMenu();
        QCOMPARE(editor->GetLabelIndex(), 2);
        QCOMPARE(labelled.size(), 1);
        // Disconnected once the menu has closed.
        labelMenu.actions().at(0)->trigger();
        QCOMPARE(editor->GetLabelIndex(), 2);

        Type(editor.get(), QStringLiteral("note"));
        QSignalSpy saved(editor.get(), &NoteEditorWidget::SaveRequested);
        editor->Save();
        QCOMPARE(saved.first().at(2).toInt(), 2);
    }

    // Notes come from files and the client API; an image path must never
    // be read (/dev/zero never ends, a FIFO blocks).
    void hostileImagePathsAreNeverRead()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        const QString markdown =
            QStringLiteral("![x](/dev/zero)\n\n![y](%1)\n\n<img src=\"%1\">\n\ntext").arg(fifo);

        auto editor = std::make_unique<NoteEditorWidget>(nullptr);
        editor->SetText(markdown);
        editor->SetEditMode(false);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        editor->grab();

        NoteWidget card(1, 0, markdown, -1, nullptr);
        card.resize(300, 150);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        card.grab();
        QVERIFY(editor->GetTextEdit()->toPlainText().contains(QChar::ObjectReplacementCharacter));
        QVERIFY(!card.GetTextView()->toPlainText().isEmpty());
    }
    // A note too large for the rich-text layout, or holding a big table,
    // opens as its Markdown source: no styles, and saving an edit gives the
    // source back with only that edit. A normal note opens as rich text.
    void heavyNotesOpenAsSource()
    {
        auto editor = NewEditor();
        QString table;
        for (int row = 0; row < 42; ++row) {
            for (int column = 0; column < 30; ++column)
                table += row == 1 ? QStringLiteral("|---") : QStringLiteral("| *%1* ").arg(column);
            table += QStringLiteral("|\n");
        }
        const QString word(NoteEditorWidget::kRichTextLimit + 1, QLatin1Char('w'));
        // Line ends of other systems, and a paragraph end the document would
        // take as its own, come back as they were.
        const QString lineEnds = QStringLiteral("a\r\nb\rc\u2029d\n\n") + word;
        for (const QString& note : {table, QStringLiteral("# title\n\n") + word, lineEnds}) {
            editor->SetText(note);
            editor->SetEditMode(true);
            QVERIFY(editor->IsSourceShown());
            QCOMPARE(NoteSourceText::Text(*editor->GetTextEdit()->document()), note);
            QVERIFY(!Button(editor.get(), QStringLiteral("Bold"))->isEnabled());
            QVERIFY(!Button(editor.get(), QStringLiteral("Text Styles"))->isEnabled());
            editor->GetTextEdit()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor->GetTextEdit(), QStringLiteral("x"));
            QCOMPARE(SaveOf(editor.get()), note + QStringLiteral("x"));
        }
        editor->SetText(QStringLiteral("# title\n\n| a | b |\n|---|---|\n| 1 | 2 |"));
        QVERIFY(!editor->IsSourceShown());
        QCOMPARE(editor->GetTextEdit()->document()->firstBlock().blockFormat().headingLevel(), 1);
    }

    // A megabyte of one word opens without a freeze, in paragraphs of a
    // bounded length, and shows all of it; edits at its start, at a display
    // break (typed, Backspace, Delete, an arrow over it, a selection over it
    // replaced and undone, Enter, a paste of lines) and at its end are saved
    // as exactly those edits of the source. What is copied over a display
    // break is the source itself.
    void hugeWordEditsAroundDisplayBreaks()
    {
        auto editor = NewEditor();
        QString note(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < note.size(); ++i)
            note[i] = QChar(char16_t(u'a' + i % 23)); // no run of equal letters hides a misplaced edit
        QTextEdit* edit = editor->GetTextEdit();
        {
            const testsupport::BlockWatchdog watchdog("opening a megabyte word in the note editor", 20);
            editor->SetText(note);
            editor->SetEditMode(true);
            edit->moveCursor(QTextCursor::End); // lays out all of it
            edit->viewport()->repaint();
        }
        QVERIFY(editor->IsSourceShown());
        const QTextDocument* document = edit->document();
        QCOMPARE(NoteSourceText::Text(*document), note);
        QVERIFY(!document->isUndoAvailable()); // loading is no edit
        QVERIFY(!editor->IsModified());
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() - 1 <= NoteSourceText::kPieceLength);

        QString expected = note;
        const auto check = [&] { QCOMPARE(NoteSourceText::Text(*document), expected); };
        const auto placeAt = [edit](int position, int anchor = -1) {
            QTextCursor cursor = edit->textCursor();
            cursor.setPosition(anchor < 0 ? position : anchor);
            if (anchor >= 0)
                cursor.setPosition(position, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
        };
        // The document position of the display break before the second
        // paragraph, and the source position at that place.
        const auto breakPosition = [document] { return document->begin().next().position(); };
        const auto sourceAtBreak = [document] { return document->begin().length() - 1; };

        edit->moveCursor(QTextCursor::Start);
        QTest::keyClicks(edit, QStringLiteral("A"));
        expected.insert(0, QLatin1Char('A'));
        check();

        int at = sourceAtBreak();
        placeAt(breakPosition()); // the continuing paragraph's start
        QTest::keyClicks(edit, QStringLiteral("B"));
        expected.insert(at, QLatin1Char('B'));
        check();
        at = sourceAtBreak();
        placeAt(breakPosition());
        QTest::keyClick(edit, Qt::Key_Backspace); // the character before the break
        expected.remove(at - 1, 1);
        check();
        at = sourceAtBreak();
        placeAt(breakPosition() - 1); // the first paragraph's end
        QTest::keyClick(edit, Qt::Key_Delete);    // the character after the break
        expected.remove(at, 1);
        check();
        placeAt(breakPosition() - 1);
        QTest::keyClick(edit, Qt::Key_Right);     // over the break and one character
        QTest::keyClicks(edit, QStringLiteral("R"));
        expected.insert(at + 1, QLatin1Char('R'));
        check();

        at = sourceAtBreak();
        placeAt(breakPosition() + 2, breakPosition() - 3);
        QGuiApplication::clipboard()->clear();
        edit->copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected.mid(at - 2, 4));
        const QString beforeReplace = expected;
        QTest::keyClicks(edit, QStringLiteral("C"));
        expected.replace(at - 2, 4, QStringLiteral("C"));
        check();
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier); // the break comes back as a display break
        expected = beforeReplace;
        check();

        at = sourceAtBreak();
        placeAt(breakPosition());
        QTest::keyClick(edit, Qt::Key_Return);
        expected.insert(at, QLatin1Char('\n'));
        check();
        const QString pasted = QStringLiteral("one\r\ntwo\n") + QString(NoteSourceText::kPieceLength + 5, u'p');
        QGuiApplication::clipboard()->setText(pasted);
        at = sourceAtBreak();
        placeAt(breakPosition() - 1);
        edit->paste();
        expected.insert(at, pasted);
        check();

        edit->moveCursor(QTextCursor::End);
        QTest::keyClicks(edit, QStringLiteral("D"));
        expected.append(QLatin1Char('D'));
        QCOMPARE(SaveOf(editor.get()), expected);
    }

};

QTEST_MAIN(TestNoteEditor)
#include "tst_noteeditor.moc"
