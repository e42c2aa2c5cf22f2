// lumivane-bench user-files: the cost of the user files that start-up or a
// dialog refuses or reads.
//
//   settings MB        a settings file of MB megabytes (user values, then
//                      comment lines) loaded and saved as a run does:
//                      "mb= load_ms= save_ms= kept=<yes/no> peak_rss_mb="
//                      (kept: the file's bytes are as they were)
//   notes-csv COLS ROWS  a notes table whose header has COLS columns and ROWS
//                      two-field rows loaded into the import dialog and
//                      previewed: "cols= rows= bytes= load_ms= loaded=<yes/no>
//                      preview_ms= peak_rss_mb="

#include "BenchCommands.h"

#include "app/Settings.h"
#include "app/SettingsFile.h"
#include "ui/sidebar/NoteImportDialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include <sys/resource.h>

namespace {

// The process's peak resident size so far.
long PeakRssMb()
{
    rusage usage {};
    return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss / 1024 : -1;
}

double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int Settings(int mb, const QString& folder)
{
    const QString path = folder + QStringLiteral("/settings.ini");
    QByteArray text = "[preferences]\ncacheSize=4096\nclientApiPort=45125\n";
    const QByteArray filler = "; " + QByteArray(1021, 'x') + '\n';
    while (text.size() < qsizetype(mb) * 1024 * 1024)
        text += filler;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    QElapsedTimer timer;
    timer.start();
    LoadSettingsFile(path, QString(), QString());
    const double loadMs = Ms(timer);
    settings::volume = 50;
    timer.restart();
    SaveSettingsFile(path);
    const double saveMs = Ms(timer);
    std::printf("mb=%d load_ms=%.1f save_ms=%.1f kept=%s peak_rss_mb=%ld\n", mb, loadMs, saveMs,
                ReadAll(path) == text ? "yes" : "no", PeakRssMb());
    return 0;
}

int NotesCsv(int columns, int rows, const QString& folder)
{
    const QString path = folder + QStringLiteral("/notes.csv");
    QByteArray text = "Frame,Note";
    for (int i = 2; i < columns; ++i)
        text += ",c";
    text += '\n';
    for (int i = 0; i < rows; ++i)
        text += QByteArray::number(i) + ",n\n";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return 1;
    }
    NoteImportDialog dialog(nullptr);
    QElapsedTimer timer;
    timer.start();
    const bool loaded = dialog.LoadCsvFile(path);
    const double loadMs = Ms(timer);
    timer.restart();
    if (loaded)
        dialog.ShowPreview();
    const double previewMs = Ms(timer);
    std::printf("cols=%d rows=%d bytes=%lld load_ms=%.1f loaded=%s preview_ms=%.1f peak_rss_mb=%ld\n",
                columns, rows, static_cast<long long>(text.size()), loadMs, loaded ? "yes" : "no",
                previewMs, PeakRssMb());
    return 0;
}

} // namespace

int RunUserFilesCommand(const QStringList& args)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    if (args.size() == 2 && args[0] == QLatin1String("settings") && args[1].toInt() > 0)
        return Settings(args[1].toInt(), folder.path());
    if (args.size() == 3 && args[0] == QLatin1String("notes-csv") && args[1].toInt() > 0
        && args[2].toInt() >= 0)
        return NotesCsv(args[1].toInt(), args[2].toInt(), folder.path());
    std::fprintf(stderr, "usage: user-files settings MB | user-files notes-csv COLS ROWS\n");
    return 2;
}
