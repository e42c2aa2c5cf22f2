#pragma once

#include <QWidget>

class ConsoleHighlighter;
class ConsoleOutput;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The console: a top-level window showing everything logged through Logger,
// with the error and warning tags coloured. It shows or raises itself when a
// message reaches the level chosen in "Show on", and hands the text of its
// command line to whoever listens to CommandExecuted (the main window).
//
// Lives on the GUI thread. Logger may emit on any thread: its signals reach
// the slots here queued, so lines from worker threads arrive in order.
class ConsoleWindow : public QWidget
{
    Q_OBJECT

public:
    // Message levels, most severe first; "Show on" entry n acts on levels
    // up to its threshold.
    enum Level { ErrorLevel = 1, WarningLevel = 2, InfoLevel = 3, OutputLevel = 4 };

    // The output keeps this many lines; older ones are dropped from the top.
    static constexpr int maxOutputLines = 20000;
    // Plain output continues the last line only while that line is shorter
    // than this; past it the text starts a line of its own, so no single
    // line grows without bound (a line is laid out as a whole).
    static constexpr int maxOutputLineChars = 8192;

    explicit ConsoleWindow(QWidget* parent = nullptr);

    // Parts the tests drive.
    ConsoleOutput* GetOutput() const { return output; }
    QPlainTextEdit* GetScriptPane() const { return scriptPane; }
    QLineEdit* GetCommandLine() const { return commandLine; }
    QComboBox* GetShowOnCombo() const { return showOnCombo; }

signals:
    void ScriptExecuted(const QString& script);
    void CommandExecuted(const QString& command);

public slots:
    void Output(const QString& text);
    void Info(const QString& text);
    void Warning(const QString& text);
    void Error(const QString& text);
    void ClearOutput();
    void OnShowOnTypeChanged(int index);
    void ExecuteCommand();
    void ScriptExecute(const QString& script);
    void ScriptExecuteSelection();
    void ScriptExecuteLine();
    void ScriptExecuteAll();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AppendOutput(const QString& text, bool newLine, int level);
    void RaiseForLevel(int level);
    void StoreGeometry();
    void PlaceFirstTime();

    ConsoleOutput* output = nullptr;
    QPlainTextEdit* scriptPane = nullptr;
    QLineEdit* commandLine = nullptr;
    QComboBox* showOnCombo = nullptr;
    ConsoleHighlighter* highlighter = nullptr; // owned by the output's document
};
