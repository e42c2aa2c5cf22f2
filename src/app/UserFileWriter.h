#pragma once

#include "platform/FileDraft.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

// The one road for a file the program writes over at a path a user or a
// client names: projects, the settings and key-binding files, notes tables,
// overlay files, snapshots, image-sequence frames, export outputs and logs.
//
// The rule: only a regular file (or a new name) is replaced, and it is
// replaced whole. Symbolic links are followed to their last target, which is
// the file replaced (the links stay as they are); a target that is a pipe, a
// device, a socket or a folder is refused before anything is opened, so a
// save never blocks on a pipe and never puts a file in place of a device.
// The bytes go to a hidden draft in the target's folder (its permissions
// those of the file replaced, or the usual ones for a new name); each write's
// count, the sync to the disk and the close are checked, and the draft is
// renamed over the target only then; a failed or cancelled save leaves the
// old file byte for byte and no draft behind (platform/FileDraft.h, which
// also says why QSaveFile is not used). A chain of links longer than the
// system follows, or a loop, is refused.
//
// Usage: Open, write to Device() (or Write), Commit. Failures carry a short
// reason (Why) for the caller's log line; the writer itself logs nothing.
//
// One object per save, used on one thread; the static helpers may be called
// from any thread.
class UserFileWriter
{
public:
    explicit UserFileWriter(const QString& path);
    ~UserFileWriter(); // an uncommitted save is cancelled
    UserFileWriter(const UserFileWriter&) = delete;
    UserFileWriter& operator=(const UserFileWriter&) = delete;

    // Resolves the target and opens the temporary file beside it. False
    // with Why() set when the target may not be replaced or the temporary
    // file cannot be created.
    bool Open();
    // The draft as a device, open for writing after a successful Open. It
    // is not buffered: a failed write fails at once, and the save with it.
    QIODevice& Device();
    // Writes all bytes; false (and the save failed) when fewer went out.
    bool Write(const QByteArray& bytes);
    // Renames the finished temporary file over the target, after checking
    // that the target is still a regular file or absent. False with Why()
    // when anything failed before or now; the old file is then untouched.
    bool Commit();
    // Drops the temporary file; the target stays as it was.
    void Cancel();

    // Why the last step failed, as a short phrase for a log line.
    const QString& Why() const { return failure; }
    // The file that is replaced: the path with its links followed.
    const QString& TargetPath() const { return targetPath; }

    // The whole save in one call: true when the bytes replaced the file.
    static bool WriteWhole(const QString& path, const QByteArray& bytes, QString* why = nullptr);
    // For a file produced elsewhere (by ffmpeg, a copy): puts the finished
    // file in place of the path under the same rule (the path's links
    // followed, only a regular file or a new name replaced, the replaced
    // file's permissions kept), after syncing it to the disk. The finished
    // file should lie in the target's folder; across file systems it is
    // copied into a draft beside the target. On failure both files stay as
    // they are.
    static bool RenameOver(const QString& finishedPath, const QString& path, QString* why = nullptr);
    // The path with its symbolic links followed (to a target that need not
    // exist), made absolute; empty with *why set when the links loop or
    // when the final target may not be replaced.
    static QString ResolveTarget(const QString& path, QString* why = nullptr);

    // Test hook standing in for a full disk: the next Commit (or
    // RenameOver) fails after the bytes were written, as a failed write
    // would. Any thread; consumed by the first commit that sees it.
    static void FailNextCommitForTest();

private:
    class DraftDevice;
    bool Fail(const QString& reason);

    QString givenPath;
    QString targetPath;                  // givenPath with its links followed
    QString failure;                     // why the last step failed
    std::unique_ptr<platform::FileDraft> draft; // the open draft, until commit
    std::unique_ptr<DraftDevice> device;        // Device(), made when asked for
    bool failed = false;
};
