// api [--seconds N] [FILE]: round trips of the client API. One process holds
// a windowless project manager with FILE (default: a generated 2 s clip) in
// viewer output 0 and its client-API server on a free loopback port; client
// threads with blocking sockets time "echo" and "get_frame" requests, 1 and
// 16 in flight on one connection (the server serves one client at a time).
// The reference is a bare echo server: the same framing on the same event
// loop, answering each message with its own text, no JSON. Prints
//     target=<echo|get_frame|echo-server> inflight=<1|16> rps= p50_us= p99_us=
// and per command and depth p50_ratio=<command p50 / echo-server p50>.

#include "BenchCommands.h"
#include "BenchEventLoop.h"

#include "api/CmdServer.h"
#include "engine/AvManager.h"
#include "project/ProjectManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <thread>

namespace {

struct Figures
{
    double rps = 0;
    qint64 p50 = 0, p99 = 0; // microseconds
    bool ok = false;
};

QByteArray Frame(const QByteArray& payload)
{
    return QByteArray::number(payload.size()).rightJustified(10, '0') + payload;
}

// Reads one framed reply from a blocking socket; false on time-out.
bool ReadReply(QTcpSocket& socket, QByteArray& pending)
{
    for (;;) {
        if (pending.size() >= 10) {
            const qint64 length = pending.left(10).toLongLong();
            if (pending.size() >= 10 + length) {
                pending.remove(0, 10 + length);
                return true;
            }
        }
        if (!socket.waitForReadyRead(10000))
            return false;
        pending += socket.readAll();
    }
}

// One client thread: keeps `inflight` requests outstanding for `seconds`.
Figures RunClient(quint16 port, const QByteArray& request, int inflight, double seconds)
{
    Figures figures;
    std::thread thread([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return;
        const QByteArray framed = Frame(request);
        QElapsedTimer clock;
        clock.start();
        std::deque<qint64> sent; // send times, oldest first
        std::vector<qint64> latencies;
        QByteArray pending;
        const qint64 end = qint64(seconds * 1e9);
        auto send = [&] {
            sent.push_back(clock.nsecsElapsed());
            socket.write(framed);
        };
        for (int i = 0; i < inflight; ++i)
            send();
        socket.flush();
        while (!sent.empty()) {
            if (!ReadReply(socket, pending))
                return;
            latencies.push_back((clock.nsecsElapsed() - sent.front()) / 1000);
            sent.pop_front();
            if (clock.nsecsElapsed() < end) {
                send();
                socket.flush();
            }
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e9;
        std::sort(latencies.begin(), latencies.end());
        figures.rps = double(latencies.size()) / elapsed;
        figures.p50 = latencies[latencies.size() / 2];
        figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
        figures.ok = true;
    });
    std::atomic<bool> done = false;
    // The server runs on this thread's event loop meanwhile.
    std::thread joiner([&] {
        thread.join();
        done = true;
    });
    RunUntil([&] { return done.load(); }, int(seconds * 1000) + 60000);
    joiner.join();
    return figures;
}

QString MakeClip(const QString& dir)
{
    const QString path = dir + QStringLiteral("/clip.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=640x360:rate=24", "-t", "2", "-c:v", "libx264", "-preset",
                  "ultrafast", "-g", "24", path});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QString();
    return path;
}

} // namespace

int RunApiCommand(const QStringList& args)
{
    double seconds = 3.0;
    QString file;
    bool ok = true;
    for (int i = 0; ok && i < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds") && i + 1 < args.size())
            seconds = args[++i].toDouble(&ok);
        else if (!args[i].startsWith(QLatin1String("--")) && file.isEmpty())
            file = args[i];
        else
            ok = false;
    }
    if (!ok || seconds <= 0) {
        std::fprintf(stderr, "usage: lumivane-bench api [--seconds N] [FILE]\n");
        return 2;
    }
    QTemporaryDir temp;
    if (file.isEmpty())
        file = MakeClip(temp.path());
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        std::fprintf(stderr, "no clip to show (ffmpeg failed or FILE missing)\n");
        return 1;
    }

    ProjectManager manager;
    manager.NewProject(false);
    manager.ImportFiles({QFileInfo(file).absoluteFilePath()}, QUuid(), -1, 0, 1, false, QUuid(),
                        -1, false);
    if (!RunUntil([&] { return manager.GetAvManager()->GetPrimaryTimeline() != nullptr; }, 30000)) {
        std::fprintf(stderr, "the clip did not open in output 0\n");
        return 1;
    }
    if (!manager.StartCmdServer(0))
        return 1;
    const quint16 port = manager.GetCmdServer()->serverPort();
    RunClient(port, R"({"cmd":"initialize","api_version":"1.0.0"})", 1, 0.01);

    CmdServer echoServer;
    QObject::connect(&echoServer, &CmdServer::ExecuteCmd, &echoServer, &CmdServer::Write);
    if (!echoServer.Start(0))
        return 1;

    struct Target
    {
        const char* name;
        quint16 port;
        QByteArray request;
    };
    const Target targets[] = {
        {"echo-server", echoServer.serverPort(), R"({"cmd":"echo","text":"bench"})"},
        {"echo", port, R"({"cmd":"echo","text":"bench"})"},
        {"get_frame", port, R"({"cmd":"get_frame"})"},
    };
    int failures = 0;
    for (int inflight : {1, 16}) {
        Figures reference;
        for (const Target& target : targets) {
            // Warm-up, then the timed run.
            RunClient(target.port, target.request, inflight, 0.2);
            const Figures figures = RunClient(target.port, target.request, inflight, seconds);
            if (!figures.ok) {
                std::printf("target=%s inflight=%d failed\n", target.name, inflight);
                ++failures;
                continue;
            }
            std::printf("target=%s inflight=%d rps=%.0f p50_us=%lld p99_us=%lld\n", target.name,
                        inflight, figures.rps, qint64(figures.p50), qint64(figures.p99));
            if (&target == &targets[0])
                reference = figures;
            else if (reference.ok && reference.p50 > 0)
                std::printf("target=%s inflight=%d p50_ratio=%.2f\n", target.name, inflight,
                            double(figures.p50) / double(reference.p50));
            std::fflush(stdout);
        }
    }
    manager.ShutdownWorkers();
    return failures ? 1 : 0;
}
