// lumivane-bench project-open N [--rounds R] [--clips C] [--pause MS] [--show 1]: writes
// a project of N sources (links to one tiny generated movie) and, with
// --clips, one timeline of C clips cycling over them; then serves it as the
// player does (a project manager with its client-API server, the GUI
// thread in its event loop) while a client on another thread sends, R
// times, "open_project" of the file and then "new_project", pausing MS
// milliseconds after each reply (default 0: back to back); with --show 1 the
// long timeline (without clips: the first source) is shown in viewer 0 after
// each open ("set_active_in_viewer"), so the engine decodes it. Per round:
//     round=<r> open_ms= new_ms= rss_mb= fds= inotify= projects= sources=
//     decoders= watchers=
// taken right after the "new_project" reply (the counts are the live
// objects of each kind), then once more after a quiet second, and
//     rss_growth_mb=<last - first round> fds_growth=<last - first round>
//     peak_rss_mb=<the process's peak>

#include "BenchCommands.h"
#include "BenchTinyMovie.h"

#include "engine/AvManager.h"
#include "media/AvDecoderBase.h"
#include "media/Source.h"
#include "platform/FileWatcher.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Clip.h"
#include "timeline/Timeline.h"
#include "api/CmdServer.h"
#include "BenchProjectEngine.h"
#include "BlockingApiClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

struct Options
{
    int sources = 0;
    int rounds = 20;
    int clips = 0;
    int pauseMs = 0;
    bool show = false;
};

bool ParseOptions(const QStringList& args, Options& options)
{
    if (args.isEmpty())
        return false;
    bool ok = false;
    options.sources = args[0].toInt(&ok);
    if (!ok || options.sources < 1)
        return false;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value < 0)
            return false;
        if (args[i] == QLatin1String("--rounds"))
            options.rounds = value;
        else if (args[i] == QLatin1String("--clips"))
            options.clips = value;
        else if (args[i] == QLatin1String("--pause"))
            options.pauseMs = value;
        else if (args[i] == QLatin1String("--show"))
            options.show = value != 0;
        else
            return false;
    }
    return args.size() % 2 == 1 && options.rounds > 0;
}

// Writes the project file; false on failure.
bool WriteProject(const QDir& dir, const QString& path, const Options& options, QUuid& shown)
{
    const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
    if (!MakeTinyMovie(movie))
        return false;
    AvManager av;
    bool saved = false;
    {
        Project project;
        ConnectProjectToEngine(project, av);
        QList<SourceDescription> descriptions;
        for (int i = 0; i < options.sources; ++i) {
            const QString link = dir.filePath(QStringLiteral("source%1.mp4").arg(i, 6, 10, QChar('0')));
            QFile::link(movie, link);
            SourceDescription d;
            d.path = link;
            d.addToDefaultTimeline = false;
            descriptions.append(d);
        }
        project.AddSources(descriptions);
        shown = descriptions.value(0).id;
        if (options.clips > 0) {
            QList<const Clip*> sourceClips;
            for (const SourceDescription& d : std::as_const(descriptions))
                if (const TimelineItem* item = project.FindSourceItem(d.id))
                    sourceClips.append(item->GetSourceClip());
            if (sourceClips.isEmpty())
                return false;
            TimelineItem* item = project.AddTimeline(QStringLiteral("Long"), QUuid(), false);
            shown = item->GetId();
            Timeline* timeline = item->GetTimeline();
            for (int c = 0; c < options.clips; ++c)
                timeline->InsertClip(Clip::CreateCopy(sourceClips[c % sourceClips.size()], nullptr, false),
                                     -1, false);
        }
        project.SetProjectPath(path);
        saved = project.Save();
    }
    av.ShutdownAll();
    return saved;
}

long ProcStatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void CountDescriptors(int& all, int& inotify)
{
    all = 0;
    inotify = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        ++all;
        if (QFile::symLinkTarget(fds.filePath(name)).contains(QLatin1String("inotify")))
            ++inotify;
    }
}

void PrintSample(const char* label, int round, double openMs, double newMs, long& rssKb, int& fds)
{
    int inotify = 0;
    CountDescriptors(fds, inotify);
    rssKb = ProcStatusKb("VmRSS:");
    std::printf("%s=%d open_ms=%.0f new_ms=%.0f rss_mb=%.1f fds=%d inotify=%d projects=%d "
                "sources=%d decoders=%d watchers=%d\n",
                label, round, openMs, newMs, double(rssKb) / 1024.0, fds, inotify,
                Project::LiveCount(), Source::LiveCount(), AvDecoderBase::LiveCount(),
                FileWatcher::LiveCount());
    std::fflush(stdout);
}

} // namespace

int RunProjectOpenCommand(const QStringList& args)
{
    Options options;
    if (!ParseOptions(args, options)) {
        std::fprintf(stderr, "usage: project-open N [--rounds R] [--clips C] [--pause MS] [--show 1]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("open.lmvs2"));
    QUuid shown;
    if (!dir.isValid() || !WriteProject(QDir(dir.path()), path, options, shown)) {
        std::fprintf(stderr, "could not write the project\n");
        return 1;
    }

    ProjectManager manager;
    manager.NewProject(false);
    if (!manager.StartCmdServer(0)) {
        std::fprintf(stderr, "could not start the server\n");
        return 1;
    }
    const quint16 port = manager.GetCmdServer()->serverPort();

    QEventLoop loop;
    bool ok = true;
    std::thread client([&] {
        testsupport::BlockingApiClient c;
        ok = c.Connect(port)
             && c.Call(QJsonObject{{"cmd", "initialize"}, {"api_version", "1.0.0"}});
        long firstRss = 0, rss = 0;
        int firstFds = 0, fds = 0;
        for (int round = 1; ok && round <= options.rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            ok = c.Call(QJsonObject{{"cmd", "open_project"}, {"file_path", path}});
            if (ok && options.show)
                ok = c.Call(QJsonObject{{"cmd", "set_active_in_viewer"},
                                        {"index", 0},
                                        {"id", shown.toString()}});
            const double openMs = double(timer.nsecsElapsed()) / 1e6;
            std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
            timer.restart();
            ok = ok && c.Call(QJsonObject{{"cmd", "new_project"}, {"empty", true}});
            const double newMs = double(timer.nsecsElapsed()) / 1e6;
            PrintSample("round", round, openMs, newMs, rss, fds);
            if (round == 1) {
                firstRss = rss;
                firstFds = fds;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(options.pauseMs));
        }
        if (ok) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            c.Call(QJsonObject{{"cmd", "echo"}, {"text", "quiet"}});
            long quietRss = 0;
            int quietFds = 0;
            PrintSample("quiet", options.rounds, 0, 0, quietRss, quietFds);
            std::printf("rss_growth_mb=%.1f fds_growth=%d peak_rss_mb=%.1f\n",
                        double(rss - firstRss) / 1024.0, fds - firstFds,
                        double(ProcStatusKb("VmHWM:")) / 1024.0);
        } else {
            std::fprintf(stderr, "a request failed\n");
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return ok ? 0 : 1;
}
