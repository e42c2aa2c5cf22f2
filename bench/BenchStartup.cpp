// startup FILE [--runs N]: how long the player takes from its launch to the
// movie's first picture on screen, against mpv and ffplay where they are
// installed (else against the bench's own first-frame decode). Each player
// is started with a fresh home and the screen is grabbed until testsrc2's
// six bars, red to cyan, show along a row (tests/support/TestPatternProbe.h,
// the probe the player's process test uses). Runs alternate between the
// players; medians and ratios at the end.
//
// Our player is started with LMVS2_STARTUP_STAGES set, so it writes a line
// "lmv-stage NAME EPOCH_MS" when it reaches each start-up stage (main entered,
// window built, shown, OpenGL ready, parse started, probe and scans done,
// first picture decoded, handed to the viewer, painted); each run prints the
// stages in milliseconds from the launch, and the medians come at the end.
#include "BenchCommands.h"
#include "BenchVideo.h"

#include "TestPatternProbe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

struct Player
{
    QString name;
    QString program;
    QStringList args;
    bool stages = false; // writes lmv-stage lines on its standard error
};

// Stage name -> milliseconds from the launch, in the order first written.
using StageTimes = std::vector<std::pair<QString, double>>;

StageTimes ReadStages(const QByteArray& output, qint64 launchEpochMs)
{
    StageTimes stages;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 3 || parts[0] != "lmv-stage")
            continue;
        bool ok = false;
        const qint64 at = parts[2].toLongLong(&ok);
        if (ok)
            stages.emplace_back(QString::fromUtf8(parts[1]), double(at - launchEpochMs));
    }
    return stages;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Seconds from the start of the process to the bars on screen; -1 when
// they did not show within 30 s. The player's stage marks go to *stages.
double TimeToPicture(const Player& player, StageTimes* stages)
{
    QTemporaryDir home;
    if (!home.isValid())
        return -1.0;
    const QString overrides = home.filePath(QStringLiteral("overrides.ini"));
    {
        QSettings ini(overrides, QSettings::IniFormat);
        ini.setValue(QStringLiteral("preferences/clientApiPortEnabled"), false);
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("LMVS2_CONFIG_OVERRIDE_PATH"), overrides);
    env.insert(QStringLiteral("LMVS2_INSTANCE_KEY"), QStringLiteral("lmv-bench-%1").arg(QCoreApplication::applicationPid()));
    if (player.stages)
        env.insert(QStringLiteral("LMVS2_STARTUP_STAGES"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!player.stages)
        process.setStandardErrorFile(QProcess::nullDevice());

    QScreen* screen = QGuiApplication::primaryScreen();
    QElapsedTimer timer;
    timer.start();
    const qint64 launchEpochMs = QDateTime::currentMSecsSinceEpoch();
    process.start(player.program, player.args);
    if (!process.waitForStarted(10000))
        return -1.0;
    double seconds = -1.0;
    QByteArray errors;
    while (timer.elapsed() < 30000) {
        if (player.stages)
            errors += process.readAllStandardError();
        const QImage grab = screen->grabWindow(0).toImage();
        if (!testsupport::FindTestPattern(grab).isNull()) {
            seconds = double(timer.nsecsElapsed()) / 1e9;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(5);
    }
    if (player.stages) {
        // The marks written up to the grab that found the picture (and a
        // little after: the paint that put it there).
        process.waitForReadyRead(200);
        errors += process.readAllStandardError();
    }
    process.kill();
    process.waitForFinished(10000);
    if (stages)
        *stages = ReadStages(errors, launchEpochMs);
    return seconds;
}

// The bench's own first picture: open, decode the first frame, convert it.
double OwnFirstFrame(const QString& file)
{
    QElapsedTimer timer;
    timer.start();
    BenchVideo video;
    if (!video.Open(file))
        return -1.0;
    video.Decoder().SetForward(true);
    video.Decoder().Seek(0);
    for (int step = 0; step < 1000; ++step) {
        const DecodeStatus status = video.Decoder().DecodeNext();
        for (const VideoFramePtr& frame : video.TakeFrames())
            if (frame)
                return double(timer.nsecsElapsed()) / 1e9;
        if (status == DecodeStatus::EndReached || status == DecodeStatus::Busy)
            break;
    }
    return -1.0;
}

} // namespace

int RunStartupCommand(const QStringList& args)
{
    QString file;
    int runs = 5;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (file.isEmpty())
            file = QFileInfo(args[i]).absoluteFilePath();
    }
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        std::fprintf(stderr, "usage: lumivane-bench startup FILE [--runs N]\n");
        return 2;
    }
    const QString ours = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QStringLiteral("../src/entry/lumivane-vessa-2"));
    std::vector<Player> players{{QStringLiteral("ours"), ours, {QStringLiteral("--new"), file}, true}};
    // The references open the same pictures: a numbered image file stands
    // for its whole sequence (our player makes it one source), and a picture
    // larger than the screen is fitted into it (else the bars would be off
    // screen).
    QStringList mpvInput{file};
    QStringList ffplayInput{file};
    const QRegularExpression numbered(QStringLiteral("^(.*\\D)(\\d+)\\.(png|exr|jpg|jpeg|tif|tiff|dpx)$"),
                                      QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = numbered.match(file); m.hasMatch()) {
        const QString prefix = m.captured(1);
        const QString digits = m.captured(2);
        const QString suffix = m.captured(3);
        mpvInput = {QStringLiteral("--mf-fps=24"), QStringLiteral("mf://%1*.%2").arg(prefix, suffix)};
        ffplayInput = {QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-framerate"), QStringLiteral("24"),
                       QStringLiteral("-start_number"), digits,
                       QStringLiteral("-i"), prefix + QStringLiteral("%0") + QString::number(digits.size()) + QStringLiteral("d.") + suffix};
    }
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (!mpv.isEmpty())
        players.push_back({QStringLiteral("mpv"), mpv,
                           QStringList{QStringLiteral("--no-config"), QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-sw"),
                                       QStringLiteral("--ao=null"), QStringLiteral("--frames=24"),
                                       QStringLiteral("--autofit-larger=90%x90%")}
                               + mpvInput});
    const QString ffplay = QStandardPaths::findExecutable(QStringLiteral("ffplay"));
    if (!ffplay.isEmpty())
        players.push_back({QStringLiteral("ffplay"), ffplay,
                           QStringList{QStringLiteral("-an"), QStringLiteral("-autoexit"), QStringLiteral("-vf"),
                                       QStringLiteral("trim=end_frame=24"), QStringLiteral("-x"), QStringLiteral("1600"),
                                       QStringLiteral("-y"), QStringLiteral("900")}
                               + ffplayInput});

    std::map<QString, std::vector<double>> times;
    std::vector<QString> stageOrder;
    std::map<QString, std::vector<double>> stageTimes;
    for (int run = 1; run <= runs; ++run) {
        for (const Player& player : players) {
            StageTimes stages;
            const double seconds = TimeToPicture(player, &stages);
            std::printf("run=%d player=%s seconds=%.3f\n", run, qPrintable(player.name), seconds);
            for (const auto& [stage, ms] : stages) {
                std::printf("run=%d player=%s stage=%s ms=%.0f\n", run, qPrintable(player.name),
                            qPrintable(stage), ms);
                if (std::find(stageOrder.begin(), stageOrder.end(), stage) == stageOrder.end())
                    stageOrder.push_back(stage);
                stageTimes[stage].push_back(ms);
            }
            std::fflush(stdout);
            if (seconds >= 0)
                times[player.name].push_back(seconds);
        }
        if (players.size() == 1) {
            const double seconds = OwnFirstFrame(file);
            std::printf("run=%d player=decode seconds=%.3f\n", run, seconds);
            if (seconds >= 0)
                times[QStringLiteral("decode")].push_back(seconds);
        }
    }

    for (const QString& stage : stageOrder)
        std::printf("median player=ours stage=%s ms=%.0f runs=%zu\n", qPrintable(stage),
                    Median(stageTimes[stage]), stageTimes[stage].size());
    const double oursMedian = Median(times[QStringLiteral("ours")]);
    double fastest = 0.0;
    QString fastestName;
    for (const auto& [name, values] : times) {
        std::printf("median player=%s seconds=%.3f runs=%zu\n", qPrintable(name), Median(values), values.size());
        if (name != QLatin1String("ours") && !values.empty() && (fastestName.isEmpty() || Median(values) < fastest)) {
            fastest = Median(values);
            fastestName = name;
        }
    }
    if (oursMedian <= 0 || fastest <= 0) {
        std::printf("ratio=none\n");
        return 1;
    }
    std::printf("ratio_to_fastest=%.2f fastest=%s\n", oursMedian / fastest, qPrintable(fastestName));
    return 0;
}
