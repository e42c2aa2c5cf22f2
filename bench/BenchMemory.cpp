// lumivane-bench memory FILE_A FILE_B [--rounds N] [--interval MS] [--play 0|1]:
// serves a project as the player does (a project manager with its client-API
// server, the GUI thread in its event loop, no window) while a client on
// another thread imports both files and then shows them in viewer 0 in
// turn, N times (default 100), MS milliseconds apart (default 2000), playing
// each (--play 0: only showing it). Per round, right after the switch's wait:
//     round=<r> shown=<a|b> rss_mb=
// after a first line "base_rss_mb= cache_budget_mb=" (before any picture), then
//     warm_rss_mb=<at round 10> last_rss_mb= growth_after_warmup_mb=<last - warm>
//     peak_rss_mb=<the process's peak>

#include "BenchCommands.h"

#include "app/Settings.h"
#include "api/CmdServer.h"
#include "project/ProjectManager.h"
#include "BlockingApiClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

struct Options
{
    QString files[2];
    int rounds = 100;
    int intervalMs = 2000;
    bool play = true;
};

constexpr int kWarmRound = 10;

bool ParseOptions(const QStringList& args, Options& options)
{
    if (args.size() < 2 || args.size() % 2 != 0)
        return false;
    options.files[0] = QFileInfo(args[0]).absoluteFilePath();
    options.files[1] = QFileInfo(args[1]).absoluteFilePath();
    for (int i = 2; i + 1 < args.size(); i += 2) {
        bool ok = false;
        const int value = args[i + 1].toInt(&ok);
        if (!ok || value < 0)
            return false;
        if (args[i] == QLatin1String("--rounds"))
            options.rounds = value;
        else if (args[i] == QLatin1String("--interval"))
            options.intervalMs = value;
        else if (args[i] == QLatin1String("--play"))
            options.play = value != 0;
        else
            return false;
    }
    return options.rounds > 0;
}

long RssKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int RunMemoryCommand(const QStringList& args)
{
    Options options;
    if (!ParseOptions(args, options)) {
        std::fprintf(stderr, "usage: memory FILE_A FILE_B [--rounds N] [--interval MS] [--play 0|1]\n");
        return 2;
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
        ok = c.Connect(port) && c.Call(QJsonObject{{"cmd", "initialize"}, {"api_version", "1.0.0"}});
        QString ids[2];
        for (int i = 0; ok && i < 2; ++i) {
            QJsonObject reply;
            ok = c.Call(QJsonObject{{"cmd", "import_file"}, {"file_path", options.files[i]}}, &reply);
            ids[i] = reply.value(QStringLiteral("source")).toObject().value(QStringLiteral("id")).toString();
            ok = ok && !ids[i].isEmpty();
        }
        std::printf("base_rss_mb=%.1f cache_budget_mb=%d\n", double(RssKb("VmRSS:")) / 1024.0,
                    settings::cacheSize.load());
        std::fflush(stdout);
        long warm = 0;
        long last = 0;
        for (int round = 1; ok && round <= options.rounds; ++round) {
            const int shown = (round - 1) % 2;
            ok = c.Call(QJsonObject{{"cmd", "set_active_in_viewer"}, {"index", 0}, {"id", ids[shown]}});
            if (ok && options.play)
                ok = c.Call(QJsonObject{{"cmd", "set_playing"}, {"playing", true}});
            std::this_thread::sleep_for(std::chrono::milliseconds(options.intervalMs));
            last = RssKb("VmRSS:");
            if (round == kWarmRound || (round < kWarmRound && round == options.rounds))
                warm = last;
            std::printf("round=%d shown=%s rss_mb=%.1f\n", round, shown ? "b" : "a", double(last) / 1024.0);
            std::fflush(stdout);
        }
        if (ok) {
            std::printf("warm_rss_mb=%.1f last_rss_mb=%.1f growth_after_warmup_mb=%.1f peak_rss_mb=%.1f\n",
                        double(warm) / 1024.0, double(last) / 1024.0, double(last - warm) / 1024.0,
                        double(RssKb("VmHWM:")) / 1024.0);
        } else {
            std::fprintf(stderr, "a request failed\n");
        }
        c.Call(QJsonObject{{"cmd", "set_playing"}, {"playing", false}});
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    client.join();
    return ok ? 0 : 1;
}
