/*
 * Collects log messages in an output pane of limited length, brings the window up when a message
 * is severe enough, and passes commands and scripts on as signals without running them itself. The
 * Logger slots add a tag where needed and a level, AppendOutput writes the text, and RaiseForLevel
 * compares the level with the "Show on" choice. The window's geometry travels through one setting:
 * showing the window restores it, and moves and resizes store it again.
 */
#include "ui/dialogs/ConsoleWindow.h"

#include "app/Logger.h"
#include "app/Settings.h"
#include "ui/controls/IconImage.h"
#include "ui/controls/UiGlobals.h"
#include "ui/controls/WindowGeometry.h"
#include "ui/dialogs/ConsoleHighlighter.h"
#include "ui/dialogs/ConsoleOutput.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first size of a console with no remembered geometry: about a hundred
// columns and twenty lines of the fixed font.
constexpr QSize firstSize(760, 460);

// The text cursor separates lines with U+2029; scripts want "\n".
QString ScriptText(QString text)
{
    return text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

} // namespace

ConsoleWindow::ConsoleWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Console"));
    setMinimumWidth(300);
    setWindowIcon(ApplicationIcon());

    const QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    output = new ConsoleOutput(this);
    // Blocks typing only; AppendOutput still writes, because it edits through a text cursor.
    output->setReadOnly(true);
    output->setLineWrapMode(QPlainTextEdit::NoWrap);
    output->setFont(fixedFont);
    output->setMaximumBlockCount(maxOutputLines);

    scriptPane = new QPlainTextEdit(this);
    scriptPane->setLineWrapMode(QPlainTextEdit::NoWrap);
    scriptPane->setFont(fixedFont);
    scriptPane->hide();

    commandLine = new QLineEdit(this);
    commandLine->setFont(fixedFont);

    auto* showOnLabel = new QLabel(tr("Show on"), this);
    showOnCombo = new QComboBox(this);
    // The item data, not the row or the text, is what gets stored and compared, so the numbers
    // must keep matching the Level values.
    showOnCombo->addItem(tr("Disabled"), 0);
    showOnCombo->addItem(tr("Errors Only"), 1);
    showOnCombo->addItem(tr("Errors and Warnings"), 2);
    showOnCombo->addItem(tr("Errors, Warnings and Info"), 3);
    showOnCombo->addItem(tr("Any Output"), 4);
    // An unknown stored value shows "Errors Only" but stays stored as it is
    // until the user picks an entry (the signal is connected afterwards).
    const int stored = settings::consoleShowOnType;
    showOnCombo->setCurrentIndex(stored >= 0 && stored <= 4 ? stored : 1);

    highlighter = new ConsoleHighlighter(output->document());

    auto* topRow = new QHBoxLayout;
    topRow->addStretch();
    topRow->addWidget(showOnLabel);
    topRow->addWidget(showOnCombo);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(output);
    splitter->addWidget(scriptPane);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addLayout(topRow);
    layout->addWidget(splitter);
    layout->addWidget(commandLine);

    connect(commandLine, &QLineEdit::returnPressed, this, &ConsoleWindow::ExecuteCommand);
    connect(showOnCombo, &QComboBox::currentIndexChanged, this, &ConsoleWindow::OnShowOnTypeChanged);

    Logger* logger = Logger::GetInstance();
    connect(logger, &Logger::OutputLogged, this, &ConsoleWindow::Output);
    connect(logger, &Logger::InfoLogged, this, &ConsoleWindow::Info);
    connect(logger, &Logger::WarningLogged, this, &ConsoleWindow::Warning);
    connect(logger, &Logger::ErrorLogged, this, &ConsoleWindow::Error);
}

void ConsoleWindow::Output(const QString& text)
{
    // No line end is added, so successive plain outputs continue the same line until one brings
    // its own.
    AppendOutput(text, false, OutputLevel);
}

void ConsoleWindow::Info(const QString& text)
{
    AppendOutput(text, true, InfoLevel);
}

void ConsoleWindow::Warning(const QString& text)
{
    // The tag must stay spelled as in ConsoleHighlighter's pattern, or it loses its colour.
    AppendOutput(QStringLiteral("[WARNING] %1").arg(text), true, WarningLevel);
}

void ConsoleWindow::Error(const QString& text)
{
    AppendOutput(QStringLiteral("[ERROR] %1").arg(text), true, ErrorLevel);
}

void ConsoleWindow::ClearOutput()
{
    output->clear();
}

void ConsoleWindow::OnShowOnTypeChanged(int index)
{
    settings::consoleShowOnType = showOnCombo->itemData(index).toInt();
}

void ConsoleWindow::ExecuteCommand()
{
    const QString command = commandLine->text();
    // The text is copied first and the line emptied before the signal, so a listener already finds
    // it ready for the next command. An empty command is emitted too.
    commandLine->clear();
    emit CommandExecuted(command);
}

void ConsoleWindow::ScriptExecute(const QString& script)
{
    emit ScriptExecuted(ScriptText(script));
}

void ConsoleWindow::ScriptExecuteSelection()
{
    const QString selected = scriptPane->textCursor().selectedText();
    // Without a selection the whole script runs.
    if (selected.isEmpty()) {
        ScriptExecuteAll();
        return;
    }
    emit ScriptExecuted(ScriptText(selected));
}

void ConsoleWindow::ScriptExecuteLine()
{
    // This is a copy of the pane's cursor, so selecting the line here leaves the user's own cursor
    // and selection alone. As the pane does not wrap, a line on screen is a full line of the
    // script.
    QTextCursor cursor = scriptPane->textCursor();
    cursor.movePosition(QTextCursor::StartOfLine);
    cursor.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    emit ScriptExecuted(ScriptText(cursor.selectedText().trimmed()));
}

void ConsoleWindow::ScriptExecuteAll()
{
    emit ScriptExecuted(ScriptText(scriptPane->toPlainText()));
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event)
{
    // Qt reports the main key as Return and the keypad's as Enter.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!returnKey || !(event->modifiers() & Qt::ControlModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Shift is tested first, so it wins when Alt is held as well.
    if (event->modifiers() & Qt::ShiftModifier)
        ScriptExecuteAll();
    else if (event->modifiers() & Qt::AltModifier)
        ScriptExecuteLine();
    else
        ScriptExecuteSelection();
    event->accept();
}

void ConsoleWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    StoreGeometry();
}

void ConsoleWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    StoreGeometry();
}

void ConsoleWindow::showEvent(QShowEvent* event)
{
    // Runs on each show, not just the first; bytes that hold no geometry, as before anything was
    // stored, lead to the default placement.
    if (!RestoreWindowGeometry(*this, settings::consoleWindowGeometry))
        PlaceFirstTime();
    QWidget::showEvent(event);
    output->setFocus(Qt::OtherFocusReason);
}

void ConsoleWindow::AppendOutput(const QString& text, bool newLine, int level)
{
    // Logger caps what it emits; a direct caller's text is capped the same way.
    QString line = Logger::Capped(text);
    // Text goes to the end wherever the user has clicked, since this cursor is a copy moved there.
    QTextCursor cursor = output->textCursor();
    cursor.movePosition(QTextCursor::End);
    // The block length includes its separator: a last line of 8190 characters counts 8191, so 2
    // more make 8193, above 8192, and the text starts a new line.
    if (cursor.block().length() + line.size() > maxOutputLineChars)
        cursor.insertText(QStringLiteral("\n"));
    if (newLine)
        line += QLatin1Char('\n');
    cursor.insertText(line);
    cursor.movePosition(QTextCursor::End);
    // Makes the view follow the new text, and drops any selection the user had in the pane.
    output->setTextCursor(cursor);
    // Following the end of a long line scrolls sideways; this brings the line starts back into
    // view and so must come after the cursor is set.
    output->horizontalScrollBar()->setValue(output->horizontalScrollBar()->minimum());
    RaiseForLevel(level);
}

void ConsoleWindow::RaiseForLevel(int level)
{
    // Read from the combo box and not from the setting, so an unknown stored value behaves as the
    // "Errors Only" it is shown as.
    const int showOn = showOnCombo->currentData().toInt();
    // With 2 chosen, errors and warnings act while info and plain output do not; 4 acts on
    // everything and 0 on nothing.
    const bool act = (level == ErrorLevel && showOn > 0) || (level == WarningLevel && showOn > 1)
                     || (level == InfoLevel && showOn >= 3) || showOn == 4;
    if (!act)
        return;
    if (isHidden()) {
        show();
    } else {
        activateWindow();
        raise();
    }
}

// Without a remembered geometry the console opens at a size that shows
// whole lines, centred over the main window (or its screen), within the
// screen's free area rather than in a corner over the menu bar.
void ConsoleWindow::PlaceFirstTime()
{
    const QWidget* main = UiGlobals::FindMainWindow();
    const QScreen* shown = main ? main->screen() : screen();
    const QRect area = shown ? shown->availableGeometry() : QRect(0, 0, 1280, 720);
    // On a free area of 1280 × 720 the limit is 1152 × 648 and the first size stands; on 800 × 500
    // it shrinks to 720 × 450. The minimum size wins over the limit.
    const QSize size = QSize(firstSize).boundedTo(area.size() * 0.9).expandedTo(minimumSize());
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(main && main->isVisible() ? main->frameGeometry().center() : area.center());
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    // Applied last, so a window larger than the area overflows to the right and bottom and keeps
    // its top-left corner reachable.
    frame.moveTopLeft(QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
    setGeometry(frame);
}

void ConsoleWindow::StoreGeometry()
{
    // Moves and resizes of a hidden window are skipped, as they would overwrite the remembered
    // geometry before it is restored.
    if (isVisible())
        settings::consoleWindowGeometry = saveGeometry();
}
