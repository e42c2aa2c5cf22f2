// The console window: what logging shows, the tag colours, when the window
// shows or raises itself, the command line, the script keys and the geometry.

#include "app/Logger.h"
#include "app/Settings.h"
#include "ui/dialogs/ConsoleOutput.h"
#include "ui/dialogs/ConsoleWindow.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using LogStep = std::function<void()>;
// QTest keeps each data column's values as QVariant, so the list of steps needs a metatype before
// addColumn() and QFETCH can carry it.
Q_DECLARE_METATYPE(QList<LogStep>)

class TestConsoleWindow : public QObject
{
    Q_OBJECT

private:
    // Built anew by init() for each test and data row. A test may also reset and rebuild it to see
    // how a different stored setting is read.
    std::unique_ptr<ConsoleWindow> console;

private slots:
    // The settings are globals that outlive a window, so they are put back before the new window
    // is built. Otherwise the entry picked by the last row of show_on() would decide whether the
    // next test's window pops up.
    void init()
    {
        settings::consoleShowOnType = 0; // the window stays hidden unless a test asks
        settings::consoleWindowGeometry.clear();
        console = std::make_unique<ConsoleWindow>();
    }
    // Destroys the window before the next init() runs. Without this, make_unique there would build
    // the second window while the first still existed, and both would be alive during the
    // assignment.
    void cleanup() { console.reset(); }

    // Each row holds logger calls and the complete text they leave in the output pane, including
    // the newline that ends the last entry.
    void logging_data()
    {
        QTest::addColumn<QList<LogStep>>("steps");
        QTest::addColumn<QString>("shown");
        QTest::newRow("warning on a line of its own")
            << QList<LogStep>{[] { Logger::Output("x"); }, [] { Logger::Warning("Cache full"); }}
            << "x[WARNING] Cache full\n";
        // Output() adds no newline, so "abc" and "def" join. Info("x") lands on the same open line
        // and ends it, giving "abcdefx\n", and Info("y") then starts at the beginning of a line.
        QTest::newRow("output continues the line, info ends it")
            << QList<LogStep>{[] { Logger::Output("abc"); }, [] { Logger::Output("def"); },
                              [] { Logger::Info("x"); }, [] { Logger::Info("y"); }}
            << "abcdefx\ny\n";
        // The code is appended in parentheses after the message, and the tag is put in front of
        // it.
        QTest::newRow("error with a code")
            << QList<LogStep>{[] { Logger::Error("Decode failed", -11); }} << "[ERROR] Decode failed (-11)\n";
        QTest::newRow("tags in the text stay as they are")
            << QList<LogStep>{[] { Logger::Info("[ERROR] quoted"); }} << "[ERROR] quoted\n";
    }
    // The text is compared straight after the calls, with no event loop in between, so lines
    // logged on the GUI thread have to reach the pane synchronously.
    void logging()
    {
        QFETCH(QList<LogStep>, steps);
        QFETCH(QString, shown);
        for (const LogStep& step : steps)
            step();
        QCOMPARE(console->GetOutput()->toPlainText() + "\n", shown + "\n");
        // Entry 0 is in force here, so not even the error row may bring the window up.
        QVERIFY(console->isHidden());
    }

    // The output stays bounded: old lines leave from the top, and plain
    // output that never ends its line starts a new one past the line limit
    // (a line of megabytes would be laid out whole on the GUI thread).
    void output_is_bounded()
    {
        // Logs 50 lines more than the limit, so the oldest ones have to leave.
        for (int i = 0; i < ConsoleWindow::maxOutputLines + 50; ++i)
            console->Info(QStringLiteral("line %1").arg(i));
        QTextDocument* document = console->GetOutput()->document();
        QVERIFY(document->blockCount() <= ConsoleWindow::maxOutputLines);
        // Info() ends its line, which leaves an empty last block, so the newest text sits in the
        // block before it. Counting starts at 0, hence the final number is maxOutputLines + 49.
        QVERIFY(document->lastBlock().previous().text().endsWith(
            QString::number(ConsoleWindow::maxOutputLines + 49)));

        // Empties the pane so that the character total below counts only what follows.
        console->ClearOutput();
        // 100 pieces of 1000 characters make 100,000 characters of plain output without a single
        // newline.
        const QString piece(1000, u'p');
        for (int i = 0; i < 100; ++i)
            Logger::Output(piece);
        // One message of about 15.7 million characters. It has to be shortened before it reaches
        // the document, and the shortened line must say so.
        console->Error(QString(15 * 1024 * 1024, u'e'));
        qsizetype total = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            // The error is appended to a line that plain output may have left open, so a block can
            // hold an unfinished line plus one message. The bound is therefore the sum of the two
            // limits.
            QVERIFY(block.length() <= ConsoleWindow::maxOutputLineChars + Logger::maxMessageChars);
            // length() also counts each block's separator and the error text is included too, so
            // the total is checked as a lower bound and not for equality.
            total += block.length();
        }
        QVERIFY(total >= 100 * piece.size()); // nothing of the output was lost
        QVERIFY(document->lastBlock().previous().text().contains(QStringLiteral("characters cut")));
    }

    // Logging from another thread may reach the pane late, but the lines must keep their order and
    // none may be dropped.
    void worker_thread_lines_arrive_in_order()
    {
        QThread* worker = QThread::create([] {
            for (int i = 0; i < 200; ++i)
                Logger::Info(QStringLiteral("line %1").arg(i));
        });
        worker->start();
        // wait() blocks the GUI thread without running its event loop, so lines that are passed on
        // through that loop can appear only later, while QTRY_COMPARE processes events. The thread
        // must have finished before the delete, since destroying a running QThread is fatal.
        QVERIFY(worker->wait(10000));
        delete worker;
        // 200 ended lines plus the empty block after the last newline make 201.
        QTRY_COMPARE(console->GetOutput()->document()->blockCount(), 201);
        const QStringList lines = console->GetOutput()->toPlainText().split('\n');
        for (int i = 0; i < 200; ++i)
            QCOMPARE(lines.at(i), QStringLiteral("line %1").arg(i));
    }

    // Error() puts its own tag in front, so the text holds two tags of each kind, and the colour
    // must go to the first of each.
    void only_the_first_tag_of_each_kind_is_coloured()
    {
        console->Error("one [ERROR] two [WARNING] three [WARNING]");
        const QTextBlock block = console->GetOutput()->document()->firstBlock();
        QCOMPARE(block.text(), QStringLiteral("[ERROR] one [ERROR] two [WARNING] three [WARNING]"));
        QList<QPair<int, QColor>> coloured;
        // The colours are read from the block's layout, where a syntax highlighter puts its
        // formats, and not from the character formats of the document.
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            if (range.format.hasProperty(QTextFormat::ForegroundBrush)) {
                QCOMPARE(range.format.foreground().style(), Qt::SolidPattern);
                coloured.append({range.start, range.format.foreground().color()});
                // "[ERROR]" is 7 characters long and "[WARNING]" is 9, so the colour must cover
                // the brackets and nothing beyond them.
                QCOMPARE(range.length, range.format.foreground().color() == QColor(Qt::red) ? 7 : 9);
            }
        }
        // The added tag starts at 0. "[ERROR] one [ERROR] two " takes up 24 characters, so the
        // first warning tag starts at 24. The second error tag at 12 and the last warning tag stay
        // uncoloured.
        const QList<QPair<int, QColor>> expected{{0, QColor(Qt::red)}, {24, QColor(Qt::yellow)}};
        QCOMPARE(coloured, expected);
    }

    void show_on_data()
    {
        QTest::addColumn<int>("showOn");
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("acts");
        // Rows are combo entries and columns are levels 1 to 4: error, warning, info, plain
        // output. An entry acts on a level when the level is not greater than the entry's index,
        // so entry 2 acts on levels 1 and 2.
        const bool table[5][4] = {
            {false, false, false, false}, // Disabled
            {true, false, false, false},  // Errors Only
            {true, true, false, false},   // Errors and Warnings
            {true, true, true, false},    // Errors, Warnings and Info
            {true, true, true, true},     // Any Output
        };
        for (int showOn = 0; showOn < 5; ++showOn)
            for (int level = 1; level <= 4; ++level)
                QTest::addRow("entry %d, level %d", showOn, level) << showOn << level << table[showOn][level - 1];
    }
    void show_on()
    {
        QFETCH(int, showOn);
        QFETCH(int, level);
        QFETCH(bool, acts);
        // Picking an entry writes the setting at once. For entry 0 the index does not change, but
        // the setting already holds 0 from init().
        console->GetShowOnCombo()->setCurrentIndex(showOn);
        QCOMPARE(settings::consoleShowOnType, showOn);
        const auto log = [level] {
            switch (level) {
            case 1: Logger::Error("e"); break;
            case 2: Logger::Warning("w"); break;
            case 3: Logger::Info("i"); break;
            default: Logger::Output("o"); break;
            }
        };

        // Hidden: shown or left alone.
        log();
        // Checked without waiting, so a hidden window has to be shown inside the logging call
        // itself.
        QCOMPARE(console->isVisible(), acts);

        // Visible behind another window: activated and raised, or left alone.
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console.get()));
        QWidget other;
        other.show();
        other.activateWindow();
        // The other window must really be active first, or a later activation of the console would
        // prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        log();
        // Activation goes through the window system and takes time, so it is polled for. That
        // nothing happens cannot be polled for, so that branch waits briefly and then checks.
        if (acts)
            QTRY_COMPARE(QApplication::activeWindow(), console.get());
        else {
            QTest::qWait(20);
            QCOMPARE(QApplication::activeWindow(), &other);
        }
    }

    void unknown_stored_entry_shows_errors_only_and_stays()
    {
        // The old window goes first, so the changed setting is read only by the new one.
        console.reset();
        settings::consoleShowOnType = -1;
        console = std::make_unique<ConsoleWindow>();
        QCOMPARE(console->GetShowOnCombo()->currentText(), QStringLiteral("Errors Only"));
        Logger::Warning("w");
        QVERIFY(console->isHidden());
        Logger::Error("e");
        QVERIFY(console->isVisible());
        // The fallback to "Errors Only" affects the display and the behaviour but is not written
        // back. The stored value changes only when an entry is picked, here 3.
        QCOMPARE(settings::consoleShowOnType, -1);
        console->GetShowOnCombo()->setCurrentIndex(3);
        QCOMPARE(settings::consoleShowOnType, 3);
    }

    // Return and Enter both submit. The first one sends "cache" and clears the line, so the second
    // sends an empty string: an empty line is still emitted as a command.
    void command_line()
    {
        console->show();
        QSignalSpy commands(console.get(), &ConsoleWindow::CommandExecuted);
        QLineEdit* line = console->GetCommandLine();
        line->setFocus();
        QTest::keyClicks(line, "cache");
        QTest::keyClick(line, Qt::Key_Return);
        QTest::keyClick(line, Qt::Key_Enter);
        QCOMPARE(commands.count(), 2);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("cache"));
        QCOMPARE(commands.at(1).at(0).toString(), QString());
        QVERIFY(line->text().isEmpty());
    }

    // Position 8 lies between "w" and "o" of the second line, so the selection is "one\n  tw".
    // Ctrl runs the selection, or the whole text when there is none. With Alt the cursor's line
    // runs, trimmed to "two", and with Shift the whole text runs; both ignore the selection.
    void script_keys_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("script");
        QTest::newRow("selection") << int(Qt::ControlModifier) << true << "one\n  tw";
        QTest::newRow("no selection runs all") << int(Qt::ControlModifier) << false << "one\n  two  \nthree";
        QTest::newRow("line, trimmed") << int(Qt::ControlModifier | Qt::AltModifier) << true << "two";
        QTest::newRow("all") << int(Qt::ControlModifier | Qt::ShiftModifier) << true << "one\n  two  \nthree";
    }
    void script_keys()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, select);
        QFETCH(QString, script);
        QPlainTextEdit* pane = console->GetScriptPane();
        // The script pane starts hidden, and its script can be run all the same, because the key
        // is sent to the output pane.
        QVERIFY(pane->isHidden());
        pane->setPlainText("one\n  two  \nthree");
        QTextCursor cursor = pane->textCursor();
        cursor.setPosition(0);
        // The anchor stays at 0 while the cursor moves to 8, so the cursor's line is the second
        // one, as the trimmed row needs.
        if (select)
            cursor.setPosition(8, QTextCursor::KeepAnchor); // into the second line
        pane->setTextCursor(cursor);
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console.get()));
        QSignalSpy scripts(console.get(), &ConsoleWindow::ScriptExecuted);
        QSignalSpy commands(console.get(), &ConsoleWindow::CommandExecuted);
        // The output pane has the focus once shown; the key reaches the window.
        QCOMPARE(QApplication::focusWidget(), console->GetOutput());
        QTest::keyClick(console->GetOutput(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(scripts.count(), 1);
        QCOMPARE(scripts.at(0).at(0).toString(), script);
        // QTextCursor::selectedText() separates lines with U+2029, which has to be turned into
        // "\n" before the script is emitted.
        QVERIFY(!scripts.at(0).at(0).toString().contains(QChar::ParagraphSeparator));
        QCOMPARE(commands.count(), 0);
        // Without a modifier, Return in the output pane must not run the script again.
        QTest::keyClick(console->GetOutput(), Qt::Key_Return);
        QCOMPARE(scripts.count(), 1);
    }

    void clear_output_from_the_context_menu()
    {
        console->show();
        Logger::Info("something");
        QVERIFY(!console->GetOutput()->toPlainText().isEmpty());
        bool triggered = false;
        // ShowContextMenu() returns only after the menu has closed, so the checks are queued first
        // and run inside the menu's own event loop.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 1);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Clear Output"));
            QVERIFY(menu->actions().first()->shortcut().isEmpty());
            menu->actions().first()->trigger();
            // trigger() runs the action but leaves the popup open. Closing it lets the blocked
            // call return.
            menu->close();
            triggered = true;
        });
        console->GetOutput()->ShowContextMenu(QPoint(10, 10));
        // A failed QVERIFY inside the lambda leaves only the lambda, so the flag shows that it ran
        // to its end.
        QVERIFY(triggered);
        QVERIFY(console->GetOutput()->toPlainText().isEmpty());
    }

    void geometry_is_kept()
    {
        console->move(40, 50);
        console->resize(420, 300);
        QVERIFY(settings::consoleWindowGeometry.isEmpty()); // hidden: nothing stored
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console.get()));
        console->move(60, 70);
        // Move and resize events of a shown window can arrive late, so the stored value and the
        // size are polled for.
        QTRY_VERIFY(!settings::consoleWindowGeometry.isEmpty());
        console->resize(500, 320);
        QTRY_COMPARE(console->size(), QSize(500, 320));
        const QByteArray stored = settings::consoleWindowGeometry;
        // A plain widget can restore the stored bytes, so they have to be in the format of
        // QWidget::saveGeometry().
        QWidget probe;
        QVERIFY(probe.restoreGeometry(stored));
        QCOMPARE(probe.size(), QSize(500, 320));

        console->hide();
        // Resizing while hidden neither changes what is stored nor survives: the next show
        // restores 500x320 and not 333x222.
        console->resize(333, 222);
        QCOMPARE(settings::consoleWindowGeometry, stored);
        console->show();
        QTRY_COMPARE(console->size(), QSize(500, 320));
    }

    // A saved size larger than the screen (another screen's, or a damaged
    // setting) is fitted to the screen's available area.
    void saved_geometry_fits_the_screen()
    {
        QWidget large;
        large.setGeometry(QRect(QPoint(300, 200), QSize(4000, 4000)));
        // Stored after init() has built the window, so the geometry has to be read when the window
        // is shown. The large widget itself is never shown.
        settings::consoleWindowGeometry = large.saveGeometry();
        console->show();
        QVERIFY(QTest::qWaitForWindowExposed(console.get()));
        const QRect available = console->screen()->availableGeometry();
        // A window cannot shrink below its minimum size, so on a very small screen that minimum is
        // the limit instead of the available area.
        const QSize room = available.size().expandedTo(console->minimumSize());
        QTRY_VERIFY2(console->width() <= room.width() && console->height() <= room.height(),
                     qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                    .arg(console->width())
                                    .arg(console->height())
                                    .arg(available.width())
                                    .arg(available.height())));
        QVERIFY(available.contains(console->frameGeometry().topLeft()));
    }
};

// Provides the QApplication that widgets need. The include after it supplies the meta-object code
// for the Q_OBJECT class declared in this source file.
QTEST_MAIN(TestConsoleWindow)
#include "tst_consolewindow.moc"
