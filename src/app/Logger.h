#pragma once

#include <QObject>
#include <QString>

#include <string>

// The program's one channel for messages meant for the user.
//
// Messages often carry text from outside (paths, ids, names a client or a
// file supplied), so every message is capped here, in one place: a message
// above maxMessageChars keeps its first and last characters and says how
// many were cut between them.
//
// Any thread may log; the signal is emitted on the caller's thread and reaches
// receivers on other threads queued (Qt's automatic connection). The logger
// keeps no history: a message emitted while nobody listens is lost.
// The single instance is created on first use (thread-safe) and never deleted.
class Logger : public QObject
{
    Q_OBJECT

public:
    // Longest message emitted; the cut keeps messageHeadChars from the start
    // and messageTailChars from the end.
    static constexpr qsizetype maxMessageChars = 2048;
    static constexpr qsizetype messageHeadChars = 1536;
    static constexpr qsizetype messageTailChars = 384;

    static Logger* GetInstance();

    // The text as it is logged: unchanged up to maxMessageChars, else its
    // start, a note of how many characters were cut, and its end. Never
    // splits a surrogate pair.
    static QString Capped(const QString& text);

    static void Output(const QString& msg);
    static void Output(const char* msg);
    static void Output(const std::string& msg);

    static void Info(const QString& msg);
    static void Info(const char* msg);
    static void Info(const std::string& msg);

    static void Warning(const QString& msg);
    static void Warning(const char* msg);
    static void Warning(const std::string& msg);

    static void Error(const QString& msg);
    static void Error(const char* msg);
    static void Error(const std::string& msg);
    // Appends " (code)" to the message, e.g. an FFmpeg error number.
    static void Error(const QString& msg, int code);
    static void Error(const char* msg, int code);
    static void Error(const std::string& msg, int code);

    ~Logger() override;

signals:
    void OutputLogged(const QString& msg);
    void InfoLogged(const QString& msg);
    void WarningLogged(const QString& msg);
    void ErrorLogged(const QString& msg);
    void DebugInfoLogged(const QString& msg); // declared for debug builds; never emitted

private:
    Logger() = default;
};
