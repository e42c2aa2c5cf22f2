/*
 * Turns each message, given as QString, char pointer or std::string, into a capped QString and
 * emits it from the one instance as the signal of its level. The other overloads convert from
 * UTF-8 and pass on to the QString one, so the cut comes last, after a code has been added.
 */
#include "app/Logger.h"

namespace {

// A null pointer gives an empty message, which is still emitted.
QString FromUtf8(const char* msg)
{
    return msg ? QString::fromUtf8(msg) : QString();
}

// Passes the length along, so a zero byte inside the string does not end the text early.
QString FromStd(const std::string& msg)
{
    return QString::fromUtf8(msg.data(), static_cast<qsizetype>(msg.size()));
}

// A long message keeps its end, so the code stays visible after a cut.
QString WithCode(const QString& msg, int code)
{
    return msg + QStringLiteral(" (%1)").arg(code);
}

} // namespace

QString Logger::Capped(const QString& text)
{
    if (text.size() <= maxMessageChars)
        return text;
    qsizetype head = messageHeadChars;
    // The character after this one is cut, so a high surrogate here would lose its partner.
    if (text.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tailStart = text.size() - messageTailChars;
    if (text.at(tailStart).isLowSurrogate())
        ++tailStart;
    QString capped;
    capped.reserve(maxMessageChars + 48);
    capped.append(QStringView(text).left(head));
    // For 3000 characters the head ends at 1536 and the tail starts at 2616, so 1080 are reported
    // as cut; a surrogate moved out at either edge adds one.
    capped.append(QStringLiteral(" [... %1 characters cut ...] ").arg(tailStart - head));
    capped.append(QStringView(text).mid(tailStart));
    return capped;
}

Logger* Logger::GetInstance()
{
    // Function-local static: initialisation is thread-safe, so two threads
    // asking first at the same moment get the same instance.
    static Logger* const instance = new Logger;
    return instance;
}

Logger::~Logger() = default;

void Logger::Output(const QString& msg) { emit GetInstance()->OutputLogged(Capped(msg)); }
void Logger::Output(const char* msg) { Output(FromUtf8(msg)); }
void Logger::Output(const std::string& msg) { Output(FromStd(msg)); }

void Logger::Info(const QString& msg) { emit GetInstance()->InfoLogged(Capped(msg)); }
void Logger::Info(const char* msg) { Info(FromUtf8(msg)); }
void Logger::Info(const std::string& msg) { Info(FromStd(msg)); }

void Logger::Warning(const QString& msg) { emit GetInstance()->WarningLogged(Capped(msg)); }
void Logger::Warning(const char* msg) { Warning(FromUtf8(msg)); }
void Logger::Warning(const std::string& msg) { Warning(FromStd(msg)); }

void Logger::Error(const QString& msg) { emit GetInstance()->ErrorLogged(Capped(msg)); }
void Logger::Error(const char* msg) { Error(FromUtf8(msg)); }
void Logger::Error(const std::string& msg) { Error(FromStd(msg)); }

void Logger::Error(const QString& msg, int code) { Error(WithCode(msg, code)); }
void Logger::Error(const char* msg, int code) { Error(WithCode(FromUtf8(msg), code)); }
void Logger::Error(const std::string& msg, int code) { Error(WithCode(FromStd(msg), code)); }
