#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QThreadPool;
class Source;

// One probe of a source path made ahead of the import that will ask for it
// (the command line's files, while the main window is being built). The GUI
// thread creates it queued; a pool thread takes it (queued -> running) and
// ends it, or a parse of a source with the same path takes it first and
// probes its own source instead, or the GUI thread drops it.
class PreParse
{
public:
    enum State : int { Queued, Running, Ended, Dropped };

    // endScanThreads: the probe's video end scan may use the codec's frame
    // threads (AvParser::SetEndScanThreads), for a few probes at once.
    explicit PreParse(const QString& sourcePath, bool endScanThreads = false);

    const QString path;
    const bool endScanThreads;
    std::atomic<int> state{Queued};
    // Written by the thread that runs the probe before it ends the job; read
    // by others only after WaitEnded (or a true WaitEndedFor). Null when the
    // probe was not made. Nothing connects to it and it posts no events, so
    // it may go with the last holder on any thread.
    std::unique_ptr<Source> source;

    bool Claim(int to);
    // Pool thread, after Claim(Running).
    void Run();
    void WaitEnded();
    // Whether it ended within the time; false at once for a dropped one.
    bool WaitEndedFor(int milliseconds);

private:
    std::mutex mutex;
    std::condition_variable ended;
};

using PreParsePtr = std::shared_ptr<PreParse>;

// Hands a pre-parse to the pool; the thread that takes it runs it unless a
// parse of its source or a drop claimed it first.
void QueuePreParse(QThreadPool& pool, const PreParsePtr& pre);

// The pre-parses the entry point starts first thing, before the window and
// its engine exist, on a pool of their own; the engine adopts them when the
// window asks it for the same paths (AvManager::PreParseSources). GUI thread.
namespace earlypreparses {

// A launch of up to this many files is waited for: the window opens them
// before its first show, and their probes' end scans use frame threads.
// More files' probes would hold the window back and share the cores anyway.
inline constexpr qsizetype kFewSources = 4;

void Start(const QStringList& sourcePaths);
// The pre-parse of this path, handed over once; null when none was started.
PreParsePtr Take(const QString& sourcePath);
// Drops every queued one and waits for the running ones to end.
void Stop();

} // namespace earlypreparses
