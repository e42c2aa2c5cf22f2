// lumivane-bench notes: notes at scale through the client API's own handler.
// A movie of 100,000 frames (made with ffmpeg unless --media names one) is
// imported into a real engine and shown as the primary timeline; a notes
// panel of 300 x 800 follows it, shown offscreen (hidden with --hidden).
//
//   add       "add_notes" of N notes spread over the movie, until the panel
//             has settled (events processed): ms and resident memory growth
//   scroll    the list scrolled to its middle and its end: ms each, and the
//             cards there checked against the notes
//   bookmarks "create_bookmarks" of N frames on a fresh movie timeline
//   word      with --word BYTES: one note of a single word that long, until
//             its card is shown: saved as the editor saves it (card_ms) and
//             through "add_notes" (ms, the request's JSON included)
//   table     with --table SIZE: the same with a SIZE x SIZE table
//   lines     with --lines BYTES: one note of lines of 80 characters, that
//             long in all
//   editor    with --editor: each heavy note above is also opened in the
//             note editor (until shown) in view mode and in edit mode, then
//             one key is typed at its start and one at its end (until the
//             events are processed)
//
// Figures: "n= add_ms= add_rss_mb= scroll_mid_ms= scroll_end_ms=
// bookmarks_ms= [word_card_ms= word_ms= [word_view_ms= word_edit_ms=
// word_key_ms=]]
// [table_card_ms= ...] [lines_card_ms= ...] cards=".

#include "BenchCommands.h"

#include "app/Settings.h"
#include "engine/AvManager.h"
#include "project/AddSourceTimelinesCmd.h"
#include "project/Project.h"
#include "project/ProjectManager.h"
#include "project/SourceDescription.h"
#include "project/TimelineItem.h"
#include "timeline/Timeline.h"
#include "ui/sidebar/MarkdownTextEdit.h"
#include "ui/sidebar/MoreTextEdit.h"
#include "ui/sidebar/NoteEditorWidget.h"
#include "ui/sidebar/NoteEditorWindow.h"
#include "ui/sidebar/NoteWidget.h"
#include "ui/sidebar/NotesPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

constexpr int kMovieFrames = 100000;

double Ms(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Resident memory of this process in MiB (Linux), 0 when unknown.
double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

bool MakeMovie(const QString& path)
{
    QString ffmpeg = QProcessEnvironment::systemEnvironment().value("LMVS2_FFMPEG_OVERRIDE_PATH");
    if (ffmpeg.isEmpty())
        ffmpeg = QStringLiteral("ffmpeg");
    QProcess process;
    process.start(ffmpeg, {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("color=c=gray:size=64x64:rate=25"), "-frames:v",
                           QString::number(kMovieFrames), "-c:v", "libx264", "-preset", "ultrafast", "-g", "250",
                           "-pix_fmt", "yuv420p", "-an", path});
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Lets every posted event (layout, paint, deferred deletes) run.
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

struct NotesBench
{
    ProjectManager manager;
    Project* project = new Project;
    std::unique_ptr<NotesPanel> panel;
    QUuid sourceId;

    NotesBench() { manager.AdoptProjectForTesting(project); }
    ~NotesBench()
    {
        panel.reset();
        manager.GetAvManager()->ShutdownAll();
    }

    Timeline* Import(const QString& path)
    {
        SourceDescription description;
        description.path = path;
        description.addToDefaultTimeline = false;
        auto* command = new AddSourceTimelinesCmd(project, {description});
        manager.PushUndoCommand(command);
        sourceId = command->GetSourceDescriptions().first().id;
        const TimelineItem* item = project->FindTimelineItem(sourceId, true);
        return item ? item->GetTimeline() : nullptr;
    }

    QJsonObject Run(const QJsonObject& request)
    {
        QJsonObject reply;
        // The server is idle: the reply is read off the handler's own result.
        manager.OnExecuteCmd(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
        return reply;
    }

    void AddNotes(const QJsonObject& notes)
    {
        Run({{"cmd", "add_notes"}, {"id", sourceId.toString()}, {"tc_frame_numbering", false}, {"notes", notes}});
    }
};

// The cards made are those of the notes at the scroll position, in order.
bool CheckCards(const NotesPanel& panel)
{
    const QList<int> made = panel.GetCards().keys();
    if (made.isEmpty())
        return panel.GetNoteFrames().isEmpty() || !panel.isVisible();
    const QList<int>& frames = panel.GetNoteFrames();
    const qsizetype first = frames.indexOf(made.first());
    return first >= 0 && frames.mid(first, made.size()) == made;
}

// Opens the note editor on the note of the playhead's frame (frame 0) as the
// panel does, in view mode (a double click, "more...") and in edit mode (the
// card's edit button: the cursor goes to the text's end), then types one key
// at the text's start and one at its end: "<name>_view_ms= <name>_edit_ms=
// <name>_key_ms=" (the slower key). The editor is closed again each time
// with its draft dropped.
void TimeEditor(NotesPanel& panel, const char* name)
{
    for (const bool editMode : {false, true}) {
        QElapsedTimer timer;
        timer.start();
        panel.ShowNoteEditor(editMode);
        Settle();
        const double openMs = Ms(timer);
        NoteEditorWindow* window = panel.GetEditorWindow();
        if (!window || !window->isVisible()) {
            std::printf(" %s_editor=failed", name);
            return;
        }
        std::printf(" %s_%s_ms=%.1f", name, editMode ? "edit" : "view", openMs);
        if (!editMode) {
            window->reject();
            Settle();
        }
    }
    NoteEditorWindow* window = panel.GetEditorWindow();
    MarkdownTextEdit* edit = window->GetEditor()->GetTextEdit();
    double keyMs = 0;
    for (const auto place : {QTextCursor::Start, QTextCursor::End}) {
        edit->moveCursor(place);
        Settle();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(edit, &release);
        edit->viewport()->repaint();
        Settle();
        keyMs = std::max(keyMs, Ms(timer));
    }
    window->reject();
    Settle();
    std::printf(" %s_key_ms=%.1f", name, keyMs);
}

} // namespace

int RunNotesCommand(const QStringList& args)
{
    int n = 0;
    int wordBytes = 0;
    int tableSize = 0;
    int lineBytes = 0;
    bool hidden = false;
    bool editor = false;
    QString media;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--word") && i + 1 < args.size())
            wordBytes = args.at(++i).toInt();
        else if (arg == QLatin1String("--table") && i + 1 < args.size())
            tableSize = args.at(++i).toInt();
        else if (arg == QLatin1String("--media") && i + 1 < args.size())
            media = args.at(++i);
        else if (arg == QLatin1String("--lines") && i + 1 < args.size())
            lineBytes = args.at(++i).toInt();
        else if (arg == QLatin1String("--hidden"))
            hidden = true;
        else if (arg == QLatin1String("--editor"))
            editor = true;
        else
            n = arg.toInt();
    }
    if (n < 1 || n > kMovieFrames || wordBytes < 0 || tableSize < 0 || lineBytes < 0 || (editor && hidden)) {
        std::fprintf(stderr, "usage: notes N [--word BYTES] [--table SIZE] [--lines BYTES] [--editor] [--hidden] "
                             "[--media FILE]\n");
        return 2;
    }
    settings::InitFonts();
    QTemporaryDir dir;
    if (media.isEmpty()) {
        media = dir.filePath(QStringLiteral("long.mp4"));
        if (!dir.isValid() || !MakeMovie(media))
            return 1;
    }

    NotesBench bench;
    Timeline* timeline = bench.Import(media);
    if (!timeline || timeline->GetEndFrame() + 1 < kMovieFrames) {
        std::fprintf(stderr, "error: %s does not hold %d frames\n", qPrintable(media), kMovieFrames);
        return 1;
    }
    bench.panel = std::make_unique<NotesPanel>(&bench.manager, nullptr);
    bench.panel->resize(300, 800);
    if (!hidden)
        bench.panel->show();
    bench.manager.GetAvManager()->DecodeTimeline(timeline, 0);
    QElapsedTimer wait;
    wait.start();
    while (bench.panel->GetTimeline() != timeline && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (bench.panel->GetTimeline() != timeline) {
        std::fprintf(stderr, "error: the panel does not follow the timeline\n");
        return 1;
    }
    bench.Run({{"cmd", "initialize"}, {"api_version", "1.0.0"}});
    Settle();

    // add_notes of n notes spread over the movie.
    QJsonObject notes;
    const int step = kMovieFrames / n;
    for (int i = 0; i < n; ++i)
        notes.insert(QString::number(i * step), QStringLiteral("Note %1: check the **edge** here").arg(i));
    const double rssBefore = ResidentMb();
    QElapsedTimer timer;
    timer.start();
    bench.AddNotes(notes);
    Settle();
    const double addMs = Ms(timer);
    const double rssGrowth = ResidentMb() - rssBefore;
    if (bench.panel->GetNoteFrames().size() != n) {
        std::fprintf(stderr, "error: %lld notes listed of %d\n", qlonglong(bench.panel->GetNoteFrames().size()), n);
        return 1;
    }

    QScrollBar* bar = bench.panel->GetScrollArea()->verticalScrollBar();
    timer.restart();
    bar->setValue(bar->maximum() / 2);
    Settle();
    const double midMs = Ms(timer);
    bool cardsOk = CheckCards(*bench.panel);
    timer.restart();
    bar->setValue(bar->maximum());
    Settle();
    const double endMs = Ms(timer);
    cardsOk = cardsOk && CheckCards(*bench.panel);
    bar->setValue(0);
    Settle();

    // create_bookmarks of n frames on a timeline without bookmarks.
    bench.Run({{"cmd", "clear_bookmarks"}, {"id", bench.sourceId.toString()}});
    Settle();
    QJsonArray frames;
    for (int i = 0; i < n; ++i)
        frames.append(i * step);
    timer.restart();
    bench.Run({{"cmd", "create_bookmarks"}, {"id", bench.sourceId.toString()}, {"tc_frame_numbering", false},
               {"frames", frames}});
    Settle();
    const double bookmarksMs = Ms(timer);

    std::printf("n=%d hidden=%s add_ms=%.1f add_rss_mb=%.1f scroll_mid_ms=%.1f scroll_end_ms=%.1f bookmarks_ms=%.1f",
                n, hidden ? "yes" : "no", addMs, rssGrowth, midMs, endMs, bookmarksMs);

    // One heavy note on the first frame, the list at its start.
    const auto timeHeavyNote = [&bench, timeline, editor](const char* name, const QString& text) {
        // Saved as the editor saves it, then through the client API (its
        // JSON included), each time on a frame without a note: the card is
        // made anew.
        bench.manager.DeleteNote(timeline, 0);
        Settle();
        QElapsedTimer heavy;
        heavy.start();
        bench.manager.EditNote(timeline, 0, text, -1);
        Settle();
        const double cardMs = Ms(heavy);
        bench.manager.DeleteNote(timeline, 0);
        Settle();
        heavy.restart();
        bench.AddNotes(QJsonObject{{QStringLiteral("0"), text}});
        Settle();
        std::printf(" %s_card_ms=%.1f %s_ms=%.1f", name, cardMs, name, Ms(heavy));
        if (editor)
            TimeEditor(*bench.panel, name);
    };
    if (wordBytes > 0) {
        std::printf(" word_bytes=%d", wordBytes);
        timeHeavyNote("word", QString(wordBytes, QLatin1Char('w')));
    }
    if (tableSize > 0) {
        QString table;
        for (int row = 0; row < tableSize + 2; ++row) {
            for (int column = 0; column < tableSize; ++column)
                table += row == 1 ? QStringLiteral("|---") : QStringLiteral("| %1 ").arg(column);
            table += QStringLiteral("|\n");
        }
        std::printf(" table_size=%d", tableSize);
        timeHeavyNote("table", table);
    }
    if (lineBytes > 0) {
        QString lines;
        for (int i = 0; lines.size() < lineBytes; ++i)
            lines += QStringLiteral("Line %1 of a long note, written as plain words of ordinary length.")
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .leftJustified(79, QLatin1Char('.')) +
                     QLatin1Char('\n');
        lines.truncate(lineBytes);
        std::printf(" lines_bytes=%d", lineBytes);
        timeHeavyNote("lines", lines);
    }
    std::printf(" cards=%lld cards_ok=%s\n", qlonglong(bench.panel->GetCards().size()), cardsOk ? "yes" : "no");
    return cardsOk ? 0 : 1;
}
