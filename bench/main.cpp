// lumivane-bench: drives the program's own decoders without a window, for
// frame-exactness checks and speed figures. Every command uses the default
// settings, so pictures are converted to the layouts the viewer would get.
//
//     lumivane-bench <command> [arguments]
//
// Add a command by writing its function in a file of its own, declaring it in
// BenchCommands.h and adding one row to the table below.

#include "BenchAudio.h"
#include "BenchCommands.h"

#include "app/Logger.h"
#include "entry/Startup.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// One row of the command table. The main function reads it twice: first to choose the kind of
// application object from the raw arguments, then to find the function to run once that object
// exists. PrintUsage reads the same rows, so a command added to the table is found and listed
// without any other change in this file.
struct Command
{
    // Compared whole and case-sensitively with the first argument. Names must be unique: the scan
    // that picks the application keeps the last matching row's flag, while the dispatch runs the
    // first matching row, so a duplicate could start a command under the wrong kind of
    // application.
    const char* name;
    // Printed only in the full command list. A command that reports its own bad arguments brings
    // its own text, as throughput does with "throughput [--reverse] FILE", so a changed option has
    // to be edited in both places.
    const char* usage;
    // Printed as one unwrapped line after the usage. Longer texts are built from adjacent string
    // literals, which join with nothing between them, so each piece needs its own space at the
    // break.
    const char* summary;
    // Receives the arguments after the command name, and its return value becomes the exit code of
    // the process. By the time it runs, the application object exists and logged errors and
    // warnings already go to standard error.
    int (*run)(const QStringList& args);
    // A row that leaves this out gets false. It must be true for a command that builds any widget,
    // since Qt aborts when a widget is created under a plain QCoreApplication; user-files needs it
    // for its import dialog, though it never shows a window on purpose.
    bool widgets = false; // needs a QApplication (a display)
};

// Rows appear in the usage text in this order. The loops run over the array itself, so there is no
// count to keep in step. The play row leaves the widgets flag false because only two of its
// options need a display, and main looks for those separately.
const Command kCommands[] = {
    {"frames", "frames [--reverse] FILE",
     "one line per video frame, \"<frame index> <md5>\", in display order (or decoded backwards "
     "from the last frame)",
     RunFramesCommand},
    {"seek", "seek FILE N [N ...]",
     "seeks to each frame N in turn: \"<N> <md5> <milliseconds>\"", RunSeekCommand},
    {"throughput", "throughput [--reverse] FILE",
     "decoded-and-converted frames per second and peak memory, then ffmpeg_ratio=<ours/ffmpeg>",
     RunThroughputCommand},
    {"audio", "audio [--reverse | --rate] FILE",
     "decodes the first audio stream into 48 kHz stereo float: \"<sample frames> <md5>\" over the "
     "samples in time order (decoded backwards from the end and put back in order); --rate "
     "decodes both ways in turn and prints reverse_ratio=<backward speed / forward's> and "
     "cpu_ratio=",
     RunAudioCommand},
    {"play", "play FILE [--speed S] [--reverse | --compare [--rounds N]] [--seconds N] "
             "[--viewer [--size WxH] | --window [--software]]",
     "plays FILE in a real engine: seek latencies, then per second the pictures handed out and "
     "the held clock ticks, then decode_fps and exact=<yes/no> against the frames' md5s; "
     "--compare plays forwards and backwards in turn and prints held_points=<backward held share "
     "minus forward's>; with --viewer through "
     "a viewer widget on the display (default 1280x720), per second the pictures painted and "
     "those handed out but never on screen; with --window the same through the real main window "
     "at its default size (--software: its software renderer)",
     RunPlayCommand},
    {"audio-sync", "audio-sync FILE [--speed S] [--seconds N] [--monitor SOURCE] [--buffer BYTES]",
     "plays a flash-and-beep clip through the engine and the default output, recording its "
     "monitor: \"flash=<s> lag_ms=<sound - picture>\" per flash, then the lag figures and ok=<yes/no>",
     RunAudioSyncCommand},
    {"audio-soak", "audio-soak FILE [--minutes M] [--monitor SOURCE] [--cycle S] [--shuttle] [--reload-sink GAP_MS] "
                   "[--buffer BYTES]",
     "plays FILE (continuous sound) looped at 1x through the default output for M minutes, recording its "
     "monitor, with shuttles or a reload of the null sink at each cycle: \"minute=<n> listened_s= silent_s= "
     "silent_pct= buffer=<actual (asked)> underruns=\" per minute, then the totals",
     RunAudioSoakCommand},
    {"import", "import FOLDER_OR_FILES",
     "imports the media files as one parse batch through a real engine: \"sources=<N> "
     "seconds=<t> sources_per_second=<r>\", then parses them one after another on one thread: "
     "\"serial_seconds=<t> serial_ratio=<one-thread time / batch time> cores=<n>\"",
     RunImportCommand},
    {"render", "render FILE [--renderer gl|software] [--size WxH] [--grab N OUT.png]",
     "times the viewer's renderer on every decoded picture (decoded on another thread): fps, "
     "upload and draw shares, then floor_ratio=<renderer/bare upload-and-sample floor> and "
     "decoder_ratio=<render/decode fps>; --grab writes frame N as the renderer shows it",
     RunRenderCommand, true},
    {"project", "project N",
     "builds N sources, N/10 timelines and 10*N bookmarks with notes and strokes, saves, opens "
     "the file through a real engine and saves again: \"n= save_ms= load_ms= parse_ms= bytes= "
     "identical=<yes/no>\"",
     RunProjectCommand},
    {"project-panel", "project-panel N",
     "writes the project of \"project N\" and opens it as the player does, through a project "
     "manager with its project panel shown (offscreen): \"n= panel_load_ms= project_updates= rows=\"",
     RunProjectPanelCommand, true},
    {"project-file", "project-file deep|clips|ranges|big N [--panel]",
     "writes one hostile project file (N folders each inside the last, one timeline of N clips, "
     "one of N range bookmarks, or an N MiB document of a valid \"_meta\" and an array of zeros) "
     "and opens it through a project manager (--panel: with its panel shown offscreen): "
     "\"kind= n= bytes= open_ms= opened= peak_rss_mb=\"",
     RunProjectFileCommand, true},
    {"project-check", "project-check FILE [--save OUT] | project-check --bookmarks FILE [--save OUT]",
     "reads a project file (or imports a bookmark file) into a new project: \"folders= sources= "
     "timelines= clips= frame_bookmarks= range_bookmarks= notes= strokes=\"; a refused file "
     "prints its errors and exits 1",
     RunProjectCheckCommand},
    {"project-open", "project-open N [--rounds R] [--clips C] [--pause MS] [--show 1]",
     "writes a project of N sources (with --clips, one timeline of C clips) and has a client on "
     "another thread send \"open_project\" of it and \"new_project\" R times (default 20), MS "
     "milliseconds apart (default 0), with --show 1 showing the timeline (or first source) in viewer "
     "0 after each open: per round \"round= open_ms= new_ms= rss_mb= fds= inotify= "
     "projects= sources= decoders= watchers=\" (live objects), then rss_growth_mb= fds_growth= "
     "peak_rss_mb=",
     RunProjectOpenCommand},
    {"export", "export FILE [--codec h264|png|wav] [--out PATH]",
     "exports FILE's timeline whole at its own size through the engine and the ffmpeg program, "
     "then ffmpeg alone with the same options: frames (wav: audio seconds) per second of each and "
     "ffmpeg_ratio=<ours/ffmpeg>",
     RunExportCommand},
    {"api", "api [--seconds N] [FILE]",
     "client-API round trips (\"echo\", \"get_frame\") against a bare echo server with the same "
     "framing, 1 and 16 requests in flight: \"target= inflight= rps= p50_us= p99_us=\", then "
     "p50_ratio=<command / echo server>",
     RunApiCommand},
    {"startup", "startup FILE [--runs N]",
     "starts the player with FILE (a testsrc2 movie) and a fresh home, and mpv and ffplay when "
     "installed, alternating, timing each from its launch to the movie's bars on screen: "
     "\"run= player= seconds=\", the medians and ratio_to_fastest=<ours/fastest other>",
     RunStartupCommand, true},
    {"memory", "memory FILE_A FILE_B [--rounds N] [--interval MS] [--play 0|1]",
     "shows FILE_A and FILE_B in viewer 0 in turn through the client API, N times (default 100), MS "
     "apart (default 2000), playing each: per round \"round= shown= rss_mb=\", then "
     "warm_rss_mb=<round 10> last_rss_mb= growth_after_warmup_mb= peak_rss_mb=",
     RunMemoryCommand},
    {"mappings", "mappings [--pictures N] [--layout L]",
     "holds N pictures (default 20000) of 640x360 and then of 1920x1080 in pixel layout L (default 2, "
     "8-bit 4:2:0), unwritten, and counts the process's mappings (/proc/self/maps): \"size= layout= "
     "bytes= pictures= mappings_before= mappings_held= per_1000= mappings_after=\"",
     RunMappingsCommand},
    {"panel-tree", "panel-tree N | panel-tree --scale A B",
     "shows N sources in a 300x800 project panel (offscreen): \"n= fill_ms= find_ms= refresh_ms= "
     "select_ms=\" for one rebuild, every row lookup, one row update per source and select all with "
     "its menu; --scale prints the ratios B/A",
     RunPanelTreeCommand, true},
    {"project-delete", "project-delete N | project-delete --scale A B",
     "N distinct sources (every tenth an image sequence) and a timeline of a clip of each movie, "
     "with a 300x800 project panel shown (offscreen): every source row deleted as the panel's Delete "
     "does it, then undone: \"n= delete_ms= undo_ms= ok=\"",
     RunProjectDeleteCommand, true},
    {"hand-over", "hand-over N | hand-over --scale A B",
     "a timeline of N clips of one source, the source then replaced by another movie: "
     "\"n= handover_ms= ok=\" (ok: every clip on the new file, in place)",
     RunHandOverCommand, true},
    {"time-bar", "time-bar N | time-bar --scale A B",
     "the global time bar, 1,600 pixels of ruler, over a timeline of N clips: \"n= paint_ms=\" "
     "for one paint",
     RunTimeBarCommand, true},
    {"notes", "notes N [--word BYTES] [--table SIZE] [--lines BYTES] [--editor] [--hidden] [--media FILE]",
     "N notes through the client API's \"add_notes\" on a 100,000-frame movie with a 300x800 notes panel "
     "shown offscreen (--hidden: not shown), then the list scrolled to its middle and end and \"create_bookmarks\" "
     "of N frames: \"n= add_ms= add_rss_mb= scroll_mid_ms= scroll_end_ms= bookmarks_ms=\"; --word, --table and "
     "--lines time one note of a single word of BYTES characters, a SIZE x SIZE table or BYTES characters of "
     "80-character lines until its new card is shown, saved as the editor saves it (\"<note>_card_ms=\") and "
     "through \"add_notes\" (\"<note>_ms=\"); --editor also opens each in the note editor in view and in "
     "edit mode and types a key at its start and its end (\"<note>_view_ms= <note>_edit_ms= <note>_key_ms=\")",
     RunNotesCommand, true},
    {"note-text", "note-text N [--shape lines|emphasis|links] [--qt]",
     "one note of N pieces in one paragraph (\"line <i>\" lines, \"**b<i>**\" runs or \"[a<i>](u)\" "
     "links) as plain text, as the bookmark list and the notes CSV give it: \"n= shape= ms= chars=\"; "
     "--qt also times Qt's Markdown reader on it: \"qt_ms= ratio=<ours/qt> same=<yes/no>\"",
     RunNoteTextCommand},
    {"capture", "capture FILE [--frames N]",
     "a viewer capture of the first N frames (default 96) of FILE at its own size to mp4 through a "
     "real window's monitor panel, then a timeline export of the same range through it: frames per "
     "second of each and export_ratio=<capture / export>",
     RunCaptureCommand, true},
    {"user-files", "user-files settings MB | user-files notes-csv COLS ROWS",
     "a settings file of MB megabytes loaded and saved (\"mb= load_ms= save_ms= kept= peak_rss_mb=\"), "
     "or a notes table of COLS header columns and ROWS rows loaded into the import dialog and previewed "
     "(\"cols= rows= bytes= load_ms= loaded= preview_ms= peak_rss_mb=\")",
     RunUserFilesCommand, true},
};

void PrintUsage()
{
    // Goes to standard error, so a script that reads figures from standard output never takes the
    // help text for results.
    std::fprintf(stderr, "usage: lumivane-bench <command> [arguments]\n\ncommands:\n");
    // The texts are passed as arguments to "%s" and not as the format, so a percent sign in a row
    // would print as it is. For frames this gives "  frames [--reverse] FILE", then its summary on
    // the next line, indented by six spaces.
    for (const Command& c : kCommands)
        std::fprintf(stderr, "  %s\n      %s\n", c.usage, c.summary);
}

} // namespace

// Prepares the process, runs one command and returns its result. The order matters: the heap is
// set up before the larger allocations, the application type is settled before Qt starts, and the
// log connections are made before the command can cause a message. No event loop is started here,
// so a command that depends on queued events has to run one itself.
int main(int argc, char* argv[])
{
    // The player's allocator set-up, so that figures are the player's.
    platform::PrepareHeap();
    // Commands that show a renderer get the program's surface format and a
    // widget application; the others stay without a display.
    bool widgets = false;
    // The choice is needed before any application object exists, so this reads argv directly. With
    // no argument or an unknown name the flag stays false, and the usage text can then be printed
    // on a machine without a display.
    for (const Command& c : kCommands)
        if (argc > 1 && std::strcmp(argv[1], c.name) == 0)
            widgets = c.widgets;
    // play --viewer and --window show a real viewer widget.
    if (argc > 1 && std::strcmp(argv[1], "play") == 0)
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], "--viewer") == 0 || std::strcmp(argv[i], "--window") == 0)
                widgets = true;
    // Held through the base class, whose destructor is virtual, so either type is destroyed
    // properly when main returns. That happens after the command has finished and its own local
    // objects are gone.
    std::unique_ptr<QCoreApplication> application;
    if (widgets) {
        // Has to come before the QApplication, because the OpenGL contexts Qt creates with or
        // after it start from the default format in force at that moment.
        SetDefaultSurfaceFormat();
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        // This type loads no platform plugin, so the decode-only commands also run over a remote
        // shell or on a server without a display.
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication& app = *application;
    // Errors and warnings of the decoders go to standard error, so standard
    // output carries only the command's figures.
    QObject::connect(Logger::GetInstance(), &Logger::ErrorLogged, [](const QString& m) {
        // Connected without a context object, so the lambda runs at once in whichever thread logs
        // the message, with no event loop needed to deliver it. A single fprintf call per message
        // keeps lines from different threads from mixing.
        std::fprintf(stderr, "error: %s\n", qPrintable(m));
    });
    QObject::connect(Logger::GetInstance(), &Logger::WarningLogged, [](const QString& m) {
        std::fprintf(stderr, "warning: %s\n", qPrintable(m));
    });

    // Taken from Qt and not from argv, since QApplication removes the options it handles itself,
    // such as "-platform offscreen". A widget command therefore doesn't see them among its own
    // arguments, while under QCoreApplication they would stay in the list.
    QStringList args = app.arguments().mid(1);
    // Must precede takeFirst, which requires a list that isn't empty.
    if (args.isEmpty()) {
        PrintUsage();
        return 2;
    }
    // Removing the name lets commands count only their own arguments. For "throughput --reverse
    // a.mp4" the list becomes "--reverse", "a.mp4", whose size of 2 is what ParseReverseAndFile
    // tests for; with the name still in front the call would be refused.
    const QString name = args.takeFirst();
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return c.run(args);
    // Reached only when no row matched, as a match returns from inside the loop. The name is
    // repeated first so that a typing mistake stands out above the long list.
    std::fprintf(stderr, "unknown command: %s\n\n", qPrintable(name));
    PrintUsage();
    // The same code as for a missing command and for the malformed arguments that throughput and
    // user-files report, which lets a script tell wrong usage from a run that failed with 1.
    return 2;
}
