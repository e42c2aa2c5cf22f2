#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file whole with the system's own calls: every byte written is
// counted, then the draft is flushed to the disk (fsync) and closed, each step
// checked, and only then renamed over the target. Qt's QSaveFile is not used
// for this: it keeps up to 16 KiB in its buffer, and when the flush at its
// commit fails (a full disk) it still renames the short file over the target
// and reports success.
//
// One rule for links, modes and file types, shared by every writer:
// - symbolic links are followed one by one to the file they name, which is
//   the file replaced; the links stay links. A chain longer than the system
//   follows in one path (a loop is one) is refused, as the system would
//   refuse to open it;
// - only a regular file or a new name is replaced: a folder, a pipe, a device
//   or a socket is refused before anything is written;
// - the file replaced keeps its permission bits; a new file gets the usual
//   ones (0666 less the process's umask);
// - the draft lives beside the target (same folder, so the same file system),
//   hidden, and is removed whenever the save does not finish.
//
// Failures carry a short reason for the caller's log line, with the system's
// own words (strerror) where the system refused; nothing is logged here.
// Any thread; one FileDraft per save, used on one thread.

namespace platform {

// The file a save at a path replaces.
struct ReplaceTarget
{
    QString path;    // absolute, links followed; empty when refused
    QString refusal; // why the path may not be replaced
    bool exists = false;
};
ReplaceTarget ResolveReplaceTarget(const QString& path);

// The reason the system gives for an error number.
QString SystemErrorText(int error);

class FileDraft
{
public:
    FileDraft() = default;
    ~FileDraft(); // an unfinished draft is removed
    FileDraft(const FileDraft&) = delete;
    FileDraft& operator=(const FileDraft&) = delete;

    // Creates the draft beside a target that ResolveReplaceTarget gave, with
    // the target's permission bits when it exists.
    bool Open(const QString& resolvedTarget);
    // Writes every byte (a short write is continued; a write that fails
    // fails the draft).
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    // fsync, close, a last check that the target is still a regular file or
    // absent, then the rename. False with Why() when any step failed; the
    // target is then untouched and the draft gone.
    bool Commit();
    // Removes the draft; the target stays as it was.
    void Discard();

    const QString& Why() const { return failure; }

private:
    bool Fail(const QString& reason);

    QString target;
    QByteArray draftName; // encoded, while a draft exists
    QString failure;
    int fd = -1;
};

// Puts a finished file (written by another program, e.g. ffmpeg) in place of
// the target under the same rule: the finished file is synced to the disk,
// given the target's permission bits, and renamed over the target (or, when
// the target lies on another file system, copied into a draft beside it,
// which is then renamed). Empty on success, else why not; on failure the
// target is untouched and the finished file stays where it was.
QString ReplaceWithFinishedFile(const QString& finishedPath, const QString& path);

} // namespace platform
