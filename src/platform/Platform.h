#pragma once

// Services the desktop provides natively. One header for every platform; the
// implementation is chosen by the build (src/platform/<platform>/).
// All functions are called on the GUI thread unless they say otherwise.

#include <QString>
#include <QtGlobal>

#include <cstddef>

class QWindow;

namespace platform {

// ---- Start-up defaults, idle sleep, child windows, process identity ----

// Start-up defaults that only some desktops have (window-state persistence,
// dictation menu items). No-ops where the desktop has no such thing.
void WriteAppPersistenceDefault();
void DisableDictationMenuItems();

// Keeps the display awake while on is true (playback running). At most one
// request is held: repeated "on" calls hold the one request, "off" releases
// it, a further "off" does nothing. A request that the desktop refuses is
// tried again at the next "on". Silent where the desktop offers nothing
// (on Linux: no session bus or no org.freedesktop.ScreenSaver service).
void SetPreventIdleSleep(bool on);

// Keeps the child's window above the parent's window and moving with it
// (on Linux: the child becomes transient for the parent). Call it when the
// child is shown, e.g. from its showEvent, so the window manager learns it
// before the window is mapped. Null windows are ignored; attaching twice
// changes nothing.
void AttachChildWindow(QWindow* parent, QWindow* child);
// Undoes AttachChildWindow when the child is hidden.
void DetachChildWindow(QWindow* child);

// The widget forms take the window of the parent widget and the child's own
// top-level window. Templates so that this library needs no Qt Widgets: they
// are instantiated by the widget code that calls them.
template <typename ParentWidget, typename ChildWidget>
    requires requires(ParentWidget* p, ChildWidget* c) {
        p->window()->windowHandle();
        c->windowHandle();
    }
void AttachChildWindow(ParentWidget* parent, ChildWidget* child)
{
    if (parent && child)
        AttachChildWindow(parent->window()->windowHandle(), child->windowHandle());
}
template <typename ChildWidget>
    requires requires(ChildWidget* c) { c->windowHandle(); }
void DetachChildWindow(ChildWidget* child)
{
    if (child)
        DetachChildWindow(child->windowHandle());
}

// A running process named so that a recycled process id is not mistaken for
// it: the id plus the process's start time as the system counts it (0 where
// the system does not tell). Pure; any thread.
struct ProcessIdentity
{
    qint64 pid = 0;
    quint64 startTime = 0;
};
ProcessIdentity CurrentProcessIdentity();
// True while that process runs (a zombie counts as ended). A start time of 0
// matches any process with the id.
bool IsProcessRunning(const ProcessIdentity& process);
// Processor time (user and system) a running process has used so far, in
// milliseconds; -1 where the system does not tell. Any thread.
qint64 ProcessCpuTimeMs(qint64 pid);
// Makes the pipe on the calling process's standard input as large as an
// ordinary process may (on Linux 1 MiB instead of 64 KiB), so a program fed
// large raw pictures takes each in a few reads rather than dozens of turns
// with its feeder. For a child process between fork and exec (QProcess's
// child-process modifier): async-signal-safe; a no-op where not offered.
void EnlargeStandardInputPipe();

} // namespace platform

// ---- Revealing files in the file manager ----

class QString;
class QUrl;

namespace platform {

// Shows the file or folder at an absolute path in the desktop's file manager,
// selected where the file manager can (on Linux: org.freedesktop.FileManager1
// ShowItems over the session bus, asked without waiting). When no file
// manager answers, the folder is opened with the desktop's default handler
// instead: the path itself when it is a folder, else the folder holding it.
void RevealInFileManager(const QString& absolutePath);

// Test hook. While set, every desktop request RevealInFileManager would make
// goes to the hook instead and nothing is started; the hook's answer says
// whether the request succeeded (false on ShowItem exercises the fallback).
enum class RevealRequest
{
    ShowItem,  // select the item in the file manager; url: the item
    OpenFolder // open a folder with the default handler; url: the folder
};
using RevealHook = bool (*)(RevealRequest request, const QUrl& url);
void SetRevealHookForTesting(RevealHook hook); // nullptr restores the desktop

} // namespace platform

// ---- Opening files that a user names ----

namespace platform {

// What OpenRegularFile found: a descriptor open for reading (the caller owns
// it, e.g. handing it to QFile with AutoCloseHandle) and the file's size, or
// -1 and a short reason ("it is a named pipe, not a regular file").
struct OpenedFile
{
    int fd = -1;
    qint64 size = 0;
    QString refusal;
};

// Opens the file at the path for reading only when it is a regular file after
// following symbolic links, and never waits on the way: the type is looked up
// before the open (so a device is never opened), the open does not wait for a
// writer on a pipe, and the type is checked again on the opened descriptor (a
// path swapped meanwhile is refused). Any thread.
OpenedFile OpenRegularFile(const QString& path);
// Empty when the path names nothing (after following links) or a regular
// file; otherwise the reason a save must not replace it. Any thread.
QString ReplaceRefusal(const QString& path);

} // namespace platform

// ---- Memory for large buffers (decoded pictures) ----

namespace platform {

// Zero-filled memory of at least bytes for a buffer of megabytes, aligned to
// at least 64 bytes, or null when none can be had. Where the system offers
// large pages on request (Linux's transparent huge pages in "madvise" mode),
// the memory starts on a large-page boundary and asks for them: a picture is
// then faulted in a few large pages instead of hundreds of small ones, which
// on a virtual machine cost as much as decoding the picture. Any thread.
void* MapLargeBuffer(std::size_t bytes);
// Returns memory from MapLargeBuffer; bytes as asked for. Any thread.
void UnmapLargeBuffer(void* memory, std::size_t bytes);
// Gives the pages of a range inside a buffer from MapLargeBuffer back to the
// system while the buffer stays mapped: the range reads as zeros afterwards
// and is faulted in afresh when written. memory and bytes are whole base
// pages (4 KiB). Unlike unmapping part of a buffer, this never splits the
// buffer's mapping in two, so a process keeps few mappings however many
// ranges it gives back. Any thread.
void ReleaseLargeBufferPages(void* memory, std::size_t bytes);

// Asks for large pages for the whole large pages inside a block of memory
// the caller is about to fill (a file of megabytes read into a byte array):
// the fill then faults a few large pages instead of thousands of small ones,
// which on a virtual machine took longer than the copy itself. Only advice,
// marked on the memory's mapping; best for a block the allocator mapped on
// its own (megabytes). A no-op where the system has no such request. Any
// thread.
void AdviseLargePages(void* memory, std::size_t bytes);

// Sets the memory allocator up for a program of megabyte pictures and
// thousands of small blocks: the heap grows and shrinks in large steps, and
// the first step is in large pages where the system has them. Called first
// thing in main, before any other thread starts. The large steps last until
// the first TrimHeap: start-up is over by then.
void PrepareHeap();

// Gives back to the system the memory the allocator's heaps hold free, those
// of every thread; called when much is freed (a cache cleared). The first
// call also ends the large heap steps of PrepareHeap: with them, a decode
// thread's heap kept a step's worth of freed memory for good; from then on
// every heap shrinks once 8 MiB at its top are free. At most one
// trim a second; the calls between return at once. Any thread; a trim takes
// the heaps' locks for a few milliseconds.
void TrimHeap();

} // namespace platform
