// Parse requests of the engine manager. A large import asks for thousands of
// parses at once. They run on a fixed pool of threads, about one per core,
// made once and kept while there is work: a thread per parse would spend more
// time being started and torn down than probing a small file. The pool takes
// the requests in the order they came (first in, first out), so every
// request still starts in order and reports through its Source; a request
// whose timeline is retired before a thread took it is dropped (nobody is
// left to report to). The manager's side runs on the GUI thread.
//
// Pre-parses: the command line's files are probed while the main window is
// still being built, into sources of their own. The import's parse of a
// source with the same path then copies what that probe found (the same
// probe on the same file, so the same records), waits for it when it is
// still running, or runs it in place of the pre-parse when no thread has
// taken it yet.

#include "engine/AvManager.h"
#include "engine/PreParse.h"

#include "app/Logger.h"
#include "app/StartupStages.h"
#include "media/AvParser.h"
#include "media/Source.h"
#include "timeline/Timeline.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>

// One parse request. The GUI thread creates it queued and may drop it while
// it is still queued; a pool thread takes it (queued -> running) and marks it
// ended. Whichever of the two changes a queued job first wins.
struct AvManager::ParseJob
{
    enum State : int { Queued, Running, Ended, Dropped };

    explicit ParseJob(Timeline* t)
        : timeline(t)
    {
    }

    // Written by the GUI thread before the job is handed to the pool.
    Timeline* const timeline;
    std::atomic<int> state{Queued};

    bool Drop()
    {
        int expected = Queued;
        return state.compare_exchange_strong(expected, Dropped);
    }
    bool Take()
    {
        int expected = Queued;
        return state.compare_exchange_strong(expected, Running);
    }
};

void AvManager::PreParseSources(const QStringList& sourcePaths)
{
    for (const QString& path : sourcePaths) {
        if (path.isEmpty() || preParses.contains(path))
            continue;
        // One the entry point started before the engine existed is taken
        // over as it stands.
        if (PreParsePtr early = earlypreparses::Take(path)) {
            preParses.insert(path, early);
            continue;
        }
        auto pre = std::make_shared<PreParse>(path);
        preParses.insert(path, pre);
        QueuePreParse(parsePool, pre);
    }
}

bool AvManager::WaitForPreParses(const QStringList& sourcePaths, int timeoutMs)
{
    QDeadlineTimer deadline(std::max(0, timeoutMs));
    for (const QString& path : sourcePaths) {
        const PreParsePtr pre = preParses.value(path);
        if (!pre || !pre->WaitEndedFor(int(deadline.remainingTime())) || !pre->source)
            return false;
    }
    return true;
}

void AvManager::DropPreParses()
{
    for (const PreParsePtr& pre : std::as_const(preParses))
        pre->Claim(PreParse::Dropped);
    preParses.clear();
}

void AvManager::ParseSource(Timeline* sourceTimeline)
{
    if (!sourceTimeline || !sourceTimeline->IsSourceTimeline()) {
        Logger::Error(QStringLiteral("Failed to parse source. Invalid source timeline."));
        return;
    }
    auto job = std::make_shared<ParseJob>(sourceTimeline);
    parseJobs.insert(sourceTimeline, job);
    const Source* timelineSource = sourceTimeline->GetSource();
    PreParsePtr pre = timelineSource ? preParses.take(timelineSource->GetPath()) : nullptr;
    // Runs on a pool thread: probing the first file fills the Source's
    // records and announces them (Source::Parsed, queued to the GUI thread);
    // the end is reported to the manager queued behind that announcement.
    parsePool.start([this, job, pre] {
        if (!job->Take())
            return; // dropped while queued
        startupstages::Mark("parse-start");
        if (Source* source = job->timeline->GetSource()) {
            // A pre-parse a pool thread has taken is this parse's probe; one
            // still queued is dropped and probed here.
            bool copied = false;
            if (pre && !pre->Claim(PreParse::Dropped)) {
                pre->WaitEnded();
                if (pre->source && !source->IsFileParsedAt(0)) {
                    source->CopyFileProbeFrom(*pre->source, 0);
                    source->NotifyParsed();
                    copied = true;
                }
            }
            if (!copied) {
                AvParser parser;
                parser.Parse(source, 0);
            }
        } else {
            Logger::Error(QStringLiteral("Parse source failed. Source timeline is invalid."));
        }
        startupstages::Mark("parse-end");
        job->state = ParseJob::Ended;
        QMetaObject::invokeMethod(
            this, [this, job] { OnParseJobEnded(job); }, Qt::QueuedConnection);
    });
}

void AvManager::OnParseJobEnded(const ParseJobPtr& job)
{
    parseJobs.remove(job->timeline, job);
}

void AvManager::DropQueuedParses(const Timeline* timeline)
{
    if (parseJobs.isEmpty())
        return;
    auto drop = [](const ParseJobPtr& job) { return job->Drop(); };
    if (timeline) {
        for (auto it = parseJobs.find(timeline); it != parseJobs.end() && it.key() == timeline;)
            it = drop(it.value()) ? parseJobs.erase(it) : std::next(it);
        return;
    }
    for (auto it = parseJobs.begin(); it != parseJobs.end();)
        it = drop(it.value()) ? parseJobs.erase(it) : std::next(it);
    // What the pool still holds of them are no-ops now; let them go. The
    // pre-parses not begun go back in: they belong to the command line's
    // import, not to what is being dropped (a new project made meanwhile).
    parsePool.clear();
    for (const PreParsePtr& pre : std::as_const(preParses))
        if (pre->state.load() == PreParse::Queued)
            QueuePreParse(parsePool, pre);
}

bool AvManager::HasParseOf(const Timeline* timeline) const
{
    return parseJobs.contains(timeline);
}

int AvManager::RunningParseCount() const
{
    return int(std::count_if(parseJobs.cbegin(), parseJobs.cend(), [](const ParseJobPtr& job) {
        return job->state.load() != ParseJob::Queued;
    }));
}

// The destructor's end of the pool: nothing queued starts any more, and the
// parses running finish (opening and probing one file each) before the
// threads go. Their end reports are not delivered: the manager is going.
void AvManager::StopParsePool()
{
    DropPreParses();
    earlypreparses::Stop();
    DropQueuedParses(nullptr);
    parsePool.waitForDone();
    parseJobs.clear();
}
