#include "entry/Startup.h"

#include "app/CommandLine.h"
#include "app/Logger.h"
#include "app/OpenGlCheck.h"
#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "app/StartupStages.h"
#include "engine/FirstPictureHold.h"
#include "engine/PreParse.h"
#include "entry/SingleApplication.h"
#include "platform/Platform.h"
#include "ui/mainwindow/LaunchPaths.h"
#include "ui/mainwindow/LumivaneX.h"

#include <QDir>
#include <QSurfaceFormat>
#include <QThread>

#include <array>
#include <memory>
#include <optional>

namespace {

constexpr std::array kScalingEnvVars = {"QT_SCREEN_SCALE_FACTORS", "QT_HARFBUZZ",
                                        "QT_ENABLE_HIGHDPI_SCALING"};

// surfaceBufferCountOverride 1, 2, 3.
constexpr std::array kSwapBehaviours = {QSurfaceFormat::SingleBuffer,
                                        QSurfaceFormat::DoubleBuffer,
                                        QSurfaceFormat::TripleBuffer};

} // namespace

// A platform that makes no OpenGL context (a headless session, a remote
// display without GLX) would leave the OpenGL viewer without a surface: the
// software renderer shows the pictures instead, for this run only (the
// preference is not saved changed).
bool hardwareRenderingFallback = false;

void UseSoftwareRendererForThisRun()
{
    Logger::Warning("No OpenGL context can be made here; the viewer uses the software renderer.");
    settings::hardwareRenderingEnabled = false;
    hardwareRenderingFallback = true;
}

QString InstanceKey()
{
    const QString key = qEnvironmentVariable("LMVS2_INSTANCE_KEY");
    return key.isEmpty() ? QStringLiteral("qzUniqueIdentifier") : key;
}

void SetDefaultSurfaceFormat()
{
    if (settings::surfaceBufferCountOverride < 1 || settings::surfaceBufferCountOverride > 3)
        settings::surfaceBufferCountOverride = 2;

    QSurfaceFormat format;
    format.setSamples(10);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setSwapInterval(settings::vSyncEnabled ? 1 : 0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(settings::useSurfaceDefaults
                               ? QSurfaceFormat::DoubleBuffer
                               : kSwapBehaviours[settings::surfaceBufferCountOverride - 1]);
    QSurfaceFormat::setDefaultFormat(format);
}

int RunLumivane(int& argc, char** argv)
{
    platform::PrepareHeap();
    startupstages::Mark("main");
    LoadAppSettings();

    if (settings::ignoreScalingEnvVars)
        for (const char* name : kScalingEnvVars)
            qunsetenv(name);

    // The menu bar stays a widget in the window on every desktop (a global
    // menu would take it out): the click guard, hiding it and full screen
    // act on that widget.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    SingleApplication app(argc, argv, InstanceKey());

    QThread::currentThread()->setPriority(QThread::HighestPriority);

    settings::InitFonts();
    QApplication::setFont(settings::fixedFont);
    settings::timeControlFont = settings::ResolveFont(QStringLiteral("Menlo"), true);

    platform::WriteAppPersistenceDefault();
    platform::DisableDictationMenuItems();

    const LaunchCommandLine commandLine = ReadLaunchCommandLine(QApplication::arguments());

    // Decided before the main window exists: a launch that hands over builds
    // nothing it would have to stop again, and leaves no thread behind.
    if (app.IsSecondary() && !commandLine.forceNew && !settings::openMediaInNewPlayers) {
        const QStringList arguments =
            MakeLaunchArgumentsAbsolute(QApplication::arguments(), QDir::currentPath());
        QStringList reasons;
        {
            // No console listens yet: keep what SendMessage reports, to say
            // it where the user started the program.
            const QObject listener;
            const auto keep = [&reasons](const QString& msg) { reasons << msg; };
            QObject::connect(Logger::GetInstance(), &Logger::ErrorLogged, &listener, keep);
            QObject::connect(Logger::GetInstance(), &Logger::WarningLogged, &listener, keep);
            if (app.SendMessage(arguments, false))
                return 0;
        }
        const QString msg = QStringLiteral("Failed to hand the arguments to the running instance; "
                                           "starting an independent instance.");
        Logger::Warning(msg);
        qWarning("%s", qPrintable((reasons << msg).join(QLatin1Char('\n'))));
    }

    // The command line's media are probed from here on, on threads of their
    // own, while the OpenGL check runs and the window is built; the window's
    // import takes the probes over.
    const QStringList launchSources =
        LaunchSourcePaths(BuildLaunchRequest(commandLine.paths, false, {}, true));
    earlypreparses::Start(launchSources);
    // Their first picture then reaches the screen before more is decoded.
    if (!launchSources.isEmpty())
        firstpicturehold::Arm();
    SetDefaultSurfaceFormat();
    // The OpenGL driver loads on the check's thread while the window is
    // built; the window asks for the answer before its first OpenGL use.
    std::optional<OpenGlCheck> glCheck;
    if (settings::hardwareRenderingEnabled)
        glCheck.emplace();

    auto window = std::make_unique<LumivaneX>(commandLine.paths);
    if (window->NeedsSoftwareRenderer()) {
        window.reset();
        UseSoftwareRendererForThisRun();
        window = std::make_unique<LumivaneX>(commandLine.paths);
    }
    glCheck.reset();
    startupstages::Mark("window-built");

    if (!app.IsSecondary()) {
        QObject::connect(&app, &SingleApplication::MessageAvailable, window.get(),
                         &LumivaneBase::ProcessMessageFromOtherInstance);
        app.StartMessagePolling();
    }
    const int code = QApplication::exec();
    if (hardwareRenderingFallback) {
        // The window saved the run's fallback; the file keeps the choice.
        settings::hardwareRenderingEnabled = true;
        SaveAppSettings();
    }
    return code;
}
