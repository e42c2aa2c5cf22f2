// lumivane-bench project-file KIND N [--panel]: writes a generated project
// file of one hostile shape and opens it as the player does (through a
// project manager with its engine; --panel also shows the project panel
// offscreen), printing
//     kind=<KIND> n=<N> bytes=<size> open_ms=<t> opened=<yes/no> peak_rss_mb=<VmHWM>
// KIND is one of
//     deep    N folders, each inside the last
//     clips   one timeline of N clips of one source
//     ranges  one timeline holding N range bookmarks
//     big     a document of N MiB: a valid "_meta" and a long array of zeros
// The file is written in pieces, so the peak is the open's own.

#include "BenchCommands.h"
#include "BenchTinyMovie.h"

#include "engine/AvManager.h"
#include "project/ProjectManager.h"
#include "ui/sidebar/ProjectPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <memory>

namespace {

QByteArray Id(const QUuid& id)
{
    // Braces, hex digits and hyphens only, so Latin-1 loses nothing and the text needs no JSON
    // escaping.
    return id.toString().toLatin1();
}

// Opens the root object and leaves it open after a comma, so each writer must follow with at least
// one member and the closing brace.
QByteArray Meta()
{
    return "{\n    \"_meta\": {\n        \"format\": \"lmvs2\",\n        \"version\": 1\n    },\n";
}

bool WriteDeep(QFile& file, int n)
{
    file.write(Meta());
    // The three booleans fill the array's first place, so each folder entry can begin with a
    // comma, the first one included.
    file.write("    \"folders\": [\n        [true, true, true]");
    QUuid parent;
    for (int i = 0; i < n; ++i) {
        const QUuid id = QUuid::createUuid();
        QByteArray entry = ",\n        {\n            \"_id\": \"" + Id(id) + "\",\n"
                           "            \"expanded\": true,\n"
                           "            \"name\": \"Folder " + QByteArray::number(i) + "\"";
        // Null only in the first round: Folder 0 gets no parent_id, Folder 1 names Folder 0,
        // Folder 2 names Folder 1, and so on down one chain.
        if (!parent.isNull())
            entry += ",\n            \"parent_id\": \"" + Id(parent) + "\"";
        entry += "\n        }";
        file.write(entry);
        parent = id;
    }
    file.write("\n    ]\n}\n");
    return true;
}

bool WriteClips(QFile& file, const QDir& dir, int n)
{
    // The movie lies beside the project file in the temporary directory and is made first, so the
    // path written below names a real file.
    const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
    if (!MakeTinyMovie(movie)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return false;
    }
    const QUuid source = QUuid::createUuid();
    file.write(Meta());
    file.write("    \"sources\": [\n        {\n            \"_id\": \"" + Id(source)
               + "\",\n            \"name\": \"movie\",\n            \"path\": \""
               + movie.toUtf8() + "\"\n        }\n    ],\n");
    file.write("    \"timelines\": [\n        {\n            \"_id\": \"" + Id(QUuid::createUuid())
               + "\",\n            \"name\": \"Long\",\n            \"tracks\": [\n"
                 "                {\n                    \"clips\": [\n");
    // Every clip has the same text, so it is built once; only the separator differs, as JSON
    // allows no comma after the last element.
    const QByteArray clip = "                        {\n                            \"source_id\": \""
                            + Id(source) + "\"\n                        }";
    for (int i = 0; i < n; ++i)
        file.write(i + 1 < n ? clip + ",\n" : clip + "\n");
    file.write("                    ]\n                }\n            ]\n        }\n    ]\n}\n");
    return true;
}

bool WriteRanges(QFile& file, int n)
{
    file.write(Meta());
    file.write("    \"timelines\": [\n        {\n            \"_id\": \"" + Id(QUuid::createUuid())
               + "\",\n            \"name\": \"Ranges\",\n            \"range_bookmarks\": \"");
    QByteArray text;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += ',';
        // The second number is 1 to 7 above the first, in a repeating cycle: n = 3 gives
        // "0,1,1,3,2,5".
        text += QByteArray::number(i) + ',' + QByteArray::number(i + 1 + (i % 7));
        // Flushes about every MiB to keep memory low. The comma depends on i, not on text being
        // empty, so the pieces still join correctly after a clear.
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    file.write("\"\n        }\n    ]\n}\n");
    return true;
}

bool WriteBig(QFile& file, int mib)
{
    file.write(Meta());
    file.write("    \"padding\": [0");
    // Widened before multiplying, since 2048 MiB would overflow an int. The 4 bytes leave room for
    // the three closing ones, so the file ends 2 or 3 bytes short of N MiB.
    const qint64 target = qint64(mib) * 1024 * 1024 - 4;
    // Two bytes repeated 524,288 times make 1 MiB; the second loop fills what is left pair by
    // pair, so the array never ends in a bare comma.
    const QByteArray chunk = QByteArray(",0").repeated(1 << 19);
    while (file.size() + chunk.size() < target)
        file.write(chunk);
    while (file.size() + 2 < target)
        file.write(",0");
    file.write("]\n}");
    return true;
}

// Reads the kernel's high-water mark, given in kB: "VmHWM: 204800 kB" yields 200. Returns -1 if
// the file or the line is absent.
long PeakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong() / 1024;
    return -1;
}

} // namespace

int RunProjectFileCommand(const QStringList& args)
{
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: project-file deep|clips|ranges|big N [--panel]\n");
        return 2;
    }
    const QString kind = args.at(0);
    bool ok = false;
    const int n = args.at(1).toInt(&ok);
    if (!ok || n <= 0)
        return 2;
    // Declared before the manager and so destroyed after it: the files stay in place while the
    // project is open.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("project.lmvs2"));
    {
        // The scope closes the file, which flushes it, before its size is read and the project is
        // opened.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        bool written = false;
        if (kind == QLatin1String("deep"))
            written = WriteDeep(file, n);
        else if (kind == QLatin1String("clips"))
            written = WriteClips(file, QDir(dir.path()), n);
        else if (kind == QLatin1String("ranges"))
            written = WriteRanges(file, n);
        else if (kind == QLatin1String("big"))
            written = WriteBig(file, n);
        else
            return 2;
        if (!written)
            return 1;
    }
    const qint64 bytes = QFileInfo(path).size();

    ProjectManager manager;
    manager.NewProject(false);
    std::unique_ptr<ProjectPanel> panel;
    if (args.contains(QStringLiteral("--panel"))) {
        panel = std::make_unique<ProjectPanel>(&manager);
        panel->resize(300, 800);
        panel->show();
    }
    // Handles the events of showing the panel now, so they are not charged to the open.
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    const bool opened = manager.OpenProject(path);
    // Still timed: work the open has queued for the event loop belongs to its cost.
    QCoreApplication::processEvents();
    const double openMs = double(timer.nsecsElapsed()) / 1e6;
    std::printf("kind=%s n=%d bytes=%lld open_ms=%.1f opened=%s peak_rss_mb=%ld\n",
                qPrintable(kind), n, static_cast<long long>(bytes), openMs,
                opened ? "yes" : "no", PeakRssMb());
    // Puts the result out before the teardown, which may take long for a huge project.
    std::fflush(stdout);
    // The panel was built on the manager, so it goes before the engine shuts down.
    panel.reset();
    manager.GetAvManager()->ShutdownAll();
    // A refused project still exits 0; opened=no is a measurement, not a failed run.
    return 0;
}
