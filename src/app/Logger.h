#pragma once

#include <QObject>
#include <QString>

#include <string>

// The program's one channel for messages meant for the user.
//
// Any thread may log; the signal is emitted on the caller's thread and reaches
// receivers on other threads queued (Qt's automatic connection). The logger
// keeps no history: a message emitted while nobody listens is lost.
// The single instance is created on first use (thread-safe) and never deleted.
class Logger : public QObject
{
    Q_OBJECT

public:
    static Logger* GetInstance();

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
