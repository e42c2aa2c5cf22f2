// lmv-test-needs: display
// The note editor window on a real X server: centred on the active window,
// taking the keyboard, closed by a press elsewhere that still reaches its
// target and never by one on itself, Discard, the close button and Escape
// dropping the edit, and how it looks in view and edit mode.
#include "ui/sidebar/MarkdownTextEdit.h"
#include "ui/sidebar/NoteEditorWidget.h"
#include "ui/sidebar/NoteEditorWindow.h"

#include "app/Settings.h"
#include "ui/controls/FlatButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestNoteEditorWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> main;
    QPushButton* button = nullptr;

    static FlatButton* Button(QWidget* parent, const QString& toolTip)
    {
        for (FlatButton* b : parent->findChildren<FlatButton*>())
            if (b->toolTip() == toolTip && b->isVisible())
                return b;
        return nullptr;
    }

    void Open(NoteEditorWindow& window, const QString& text, bool editMode)
    {
        window.SetTitle(QStringLiteral("Shot <10>"));
        window.SetFrame(12);
        window.SetHeaderText(QStringLiteral("Frame 1012"));
        window.SetLabelIndex(3);
        window.SetText(text);
        window.SetEditMode(editMode);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    void Type(NoteEditorWindow& window, const QString& text)
    {
        window.activateWindow();
        window.GetEditor()->GetTextEdit()->setFocus();
        QTest::keyClicks(window.GetEditor()->GetTextEdit(), text);
    }

private slots:
    void initTestCase()
    {
        settings::InitFonts();
        main = std::make_unique<QWidget>();
        main->setGeometry(100, 80, 900, 700);
        button = new QPushButton(QStringLiteral("elsewhere"), main.get());
        button->setGeometry(10, 10, 100, 30);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }

    void cleanupTestCase() { main.reset(); }

    void centresOnTheActiveWindow()
    {
        NoteEditorWindow window(nullptr, main.get());
        window.move(0, 0);
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        Open(window, QStringLiteral("note"), false);
        const QPoint expected = main->mapToGlobal(
            QPoint((main->width() - 1) / 2 - int(window.width() * 0.5), (main->height() - 1) / 2 - int(window.height() * 0.5)));
        QCOMPARE(window.pos(), expected);
        QCOMPARE(window.GetTitle(), QStringLiteral("<strong><i>Shot &lt;10&gt;</i></strong>"));
        window.reject();
    }

    void pressElsewhereClosesAndStillActs()
    {
        NoteEditorWindow window(nullptr, main.get());
        Open(window, QStringLiteral("stored"), true);
        Type(window, QStringLiteral(" draft"));
        QVERIFY(window.IsModified());
        QSignalSpy clicked(button, &QPushButton::clicked);
        QSignalSpy visible(&window, &NoteEditorWindow::VisibleStateChanged);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(visible.last().first().toBool(), false);
        // The draft is kept, with its frame.
        QCOMPARE(window.GetFrame(), 12);
        QVERIFY(window.IsModified());

        // A press inside the window leaves it open.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.GetEditor()->GetTextEdit()->viewport(), Qt::LeftButton);
        QVERIFY(window.isVisible());
        window.reject();
    }

    // Opened while the main window is active, the window takes the keyboard
    // with the focus in the text, so the next keys are typed into the note
    // rather than fired as the main window's shortcuts. A press on the
    // window itself never closes it, even when the position it carries lies
    // outside the geometry the window knows (as after a window manager
    // moved it): here a press into the read-only text, which starts editing.
    void takesTheKeyboardAndKeepsItsOwnPresses()
    {
        NoteEditorWindow window(nullptr, main.get());
        main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
        Open(window, QStringLiteral("stored"), false);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(QApplication::focusWidget(), window.GetEditor()->GetTextEdit());

        QWidget* viewport = window.GetEditor()->GetTextEdit()->viewport();
        const QPoint global = window.frameGeometry().bottomRight() + QPoint(40, 40);
        QVERIFY(QApplication::widgetAt(global)); // a press elsewhere would close
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(global), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(global), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
        QVERIFY(window.isVisible());
        QVERIFY(window.IsEditMode());
        window.reject();
    }

    void discardCloseAndEscapeDropTheDraft()
    {
        NoteEditorWindow window(nullptr, main.get());
        for (int way = 0; way < 3; ++way) {
            Open(window, QStringLiteral("stored"), true);
            Type(window, QStringLiteral("x"));
            QSignalSpy saved(&window, &NoteEditorWindow::SaveRequested);
            if (way == 0)
                Button(&window, QStringLiteral("Discard"))->clicked();
            else if (way == 1)
                window.findChildren<FlatButton*>().first()->clicked(); // the title bar's close
            else
                QTest::keyClick(window.GetEditor()->GetTextEdit(), Qt::Key_Escape);
            QTRY_VERIFY2(!window.isVisible(), qPrintable(QString::number(way)));
            QCOMPARE(window.result(), int(QDialog::Rejected));
            QCOMPARE(window.GetFrame(), -1);
            QCOMPARE(saved.size(), 0);
        }
    }

    void looksRightInBothModes()
    {
        NoteEditorWindow window(nullptr, main.get());
        Open(window, QStringLiteral("# Heading\n\nSome **bold** text.\n\n- one\n- two\n"), false);
        const int viewHeight = window.height();
        window.grab().save(QDir::temp().filePath(QStringLiteral("lmv-noteeditor-view.png")));
        window.SetEditMode(true);
        QTRY_VERIFY(window.height() > viewHeight); // the toolbar grows the window
        QVERIFY(Button(&window, QStringLiteral("Bold")));
        window.grab().save(QDir::temp().filePath(QStringLiteral("lmv-noteeditor-edit.png")));
        window.SetEditMode(false);
        QTRY_COMPARE(window.height(), viewHeight);
        window.reject();
    }
};

QTEST_MAIN(TestNoteEditorWindow)
#include "tst_noteeditorwindow.moc"
