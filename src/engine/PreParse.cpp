/*
 * Probes media sources on pool threads ahead of the import that needs them. Start makes one job
 * per path and queues it, Take passes a job to its consumer, and Stop drops what nobody took. The
 * atomic state settles who gets a job, while the mutex and condition variable serve only those
 * waiting for its end.
 */
#include "engine/PreParse.h"

#include "app/FileHelpers.h"
#include "app/StartupStages.h"
#include "media/AvParser.h"
#include "media/Source.h"

#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <chrono>

PreParse::PreParse(const QString& sourcePath, bool endScanThreads)
    : path(sourcePath)
    , endScanThreads(endScanThreads)
{
}

bool PreParse::Claim(int to)
{
    // The exchange succeeds only from Queued, so of several threads claiming one job exactly one
    // gets true.
    int expected = Queued;
    return state.compare_exchange_strong(expected, to);
}

void PreParse::Run()
{
    // Only when every file is there: the source would otherwise log its
    // missing files once more than the import's own source does.
    QStringList files;
    bool complete = FileHelpers::ParseSourcePath(path, files) && !files.isEmpty();
    for (const QString& file : std::as_const(files))
        complete = complete && QFileInfo(file).isFile();
    if (complete) {
        startupstages::Mark("preparse-start");
        auto probed = std::make_unique<Source>(path, QString(), QUuid());
        AvParser parser;
        parser.SetEndScanThreads(endScanThreads);
        parser.Parse(probed.get(), 0);
        source = std::move(probed);
        startupstages::Mark("preparse-end");
    }
    {
        // Changing the state under the mutex keeps a waiter from missing the notification between
        // its check and its sleep. An incomplete source also ends here, with a null result.
        std::lock_guard lock(mutex);
        state = Ended;
    }
    ended.notify_all();
}

void PreParse::WaitEnded()
{
    // A dropped job never becomes Ended, so this wait must not be used on one.
    std::unique_lock lock(mutex);
    ended.wait(lock, [this] { return state.load() == Ended; });
}

bool PreParse::WaitEndedFor(int milliseconds)
{
    std::unique_lock lock(mutex);
    return ended.wait_for(lock, std::chrono::milliseconds(std::max(0, milliseconds)), [this] {
        const int now = state.load();
        return now == Ended || now == Dropped;
    }) && state.load() == Ended;
}

void QueuePreParse(QThreadPool& pool, const PreParsePtr& pre)
{
    // The lambda's own pointer keeps the job alive after Take or Stop removes it from the map.
    pool.start([pre] {
        if (pre->Claim(PreParse::Running))
            pre->Run();
    });
}

namespace earlypreparses {
namespace {

// GUI thread only. The pool is made on the first start; its threads end
// with Stop, or at the latest when the program's statics go.
struct Early
{
    QThreadPool pool;
    QHash<QString, PreParsePtr> waiting; // started, not yet taken
    ~Early() { pool.waitForDone(); }
};

Early& Instance()
{
    static Early early;
    return early;
}

} // namespace

void Start(const QStringList& sourcePaths)
{
    if (sourcePaths.isEmpty())
        return;
    Early& early = Instance();
    early.pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    // Counts the list as given, duplicates included: 4 entries allow frame threads, 5 do not.
    const bool endScanThreads = sourcePaths.size() <= kFewSources;
    for (const QString& path : sourcePaths) {
        if (path.isEmpty() || early.waiting.contains(path))
            continue;
        auto pre = std::make_shared<PreParse>(path, endScanThreads);
        early.waiting.insert(path, pre);
        QueuePreParse(early.pool, pre);
    }
}

PreParsePtr Take(const QString& sourcePath)
{
    Early& early = Instance();
    return early.waiting.take(sourcePath);
}

void Stop()
{
    Early& early = Instance();
    // Running jobs refuse this claim and finish; dropped ones return at once when the pool reaches
    // them.
    for (const PreParsePtr& pre : std::as_const(early.waiting))
        pre->Claim(PreParse::Dropped);
    early.waiting.clear();
    early.pool.waitForDone();
}

} // namespace earlypreparses
