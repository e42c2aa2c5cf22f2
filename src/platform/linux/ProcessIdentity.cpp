#include "platform/Platform.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <cerrno>
#include <csignal>
#include <unistd.h>

// Process identity from /proc/<pid>/stat: after the command name (in
// parentheses, which may itself hold blanks and parentheses) come the state
// (field 3) and, as field 22, the start time in clock ticks since boot.

namespace platform {

namespace {

struct ProcStat
{
    bool valid = false;
    char state = '?';
    quint64 cpuTicks = 0; // utime + stime
    quint64 startTime = 0;
};

ProcStat ReadProcStat(qint64 pid)
{
    ProcStat stat;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return stat;
    const QByteArray text = file.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return stat;
    // Fields from 3 on, split at blanks; index 0 is the state, 11 and 12 the
    // user and system time, 19 the start time (all in clock ticks).
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() < 20 || fields.at(0).isEmpty())
        return stat;
    bool ok = false;
    stat.state = fields.at(0).at(0);
    stat.startTime = fields.at(19).toULongLong(&ok);
    stat.cpuTicks = fields.at(11).toULongLong() + fields.at(12).toULongLong();
    stat.valid = ok;
    return stat;
}

} // namespace

ProcessIdentity CurrentProcessIdentity()
{
    const qint64 pid = ::getpid();
    const ProcStat stat = ReadProcStat(pid);
    return {pid, stat.valid ? stat.startTime : 0};
}

qint64 ProcessCpuTimeMs(qint64 pid)
{
    if (pid <= 0)
        return -1;
    const ProcStat stat = ReadProcStat(pid);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (!stat.valid || ticksPerSecond <= 0)
        return -1;
    return qint64(stat.cpuTicks * 1000 / quint64(ticksPerSecond));
}

bool IsProcessRunning(const ProcessIdentity& process)
{
    if (process.pid <= 0)
        return false;
    // Signal 0 only asks whether the process exists; EPERM means it does but
    // belongs to someone else.
    if (::kill(static_cast<pid_t>(process.pid), 0) != 0 && errno != EPERM)
        return false;
    const ProcStat stat = ReadProcStat(process.pid);
    if (!stat.valid)
        return true; // exists, but /proc says nothing more
    if (stat.state == 'Z' || stat.state == 'X')
        return false;
    return process.startTime == 0 || stat.startTime == process.startTime;
}

} // namespace platform
