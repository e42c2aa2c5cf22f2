/*
 * Saves a file through a draft that lives from a successful Open until Commit, Cancel or a failure
 * ends it. Write and Device() feed the same draft, and Commit puts it in place of the target. The
 * steps share the draft pointer: once it is null, further writes and commits fail until Open is
 * called again.
 */
#include "app/UserFileWriter.h"

#include <QIODevice>

#include <atomic>

namespace {

// Set by a test, taken by the next commit on any thread.
std::atomic<bool> failNextCommit{false};

} // namespace

// Device(): each write goes straight to the draft, so its count is checked
// when it is made; after a failure every further write fails as well.
class UserFileWriter::DraftDevice : public QIODevice
{
public:
    explicit DraftDevice(UserFileWriter& writer)
        : writer(writer)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        if (!writer.draft || !writer.draft->Write(data, size)) {
            // Fail drops the draft, so a later write arrives here without one and reports the
            // stored reason again.
            if (writer.draft)
                writer.Fail(writer.draft->Why());
            setErrorString(writer.failure);
            return -1;
        }
        return size;
    }

private:
    UserFileWriter& writer;
};

UserFileWriter::UserFileWriter(const QString& path)
    : givenPath(path)
{
}

UserFileWriter::~UserFileWriter()
{
    Cancel();
}

QString UserFileWriter::ResolveTarget(const QString& path, QString* why)
{
    const platform::ReplaceTarget target = platform::ResolveReplaceTarget(path);
    if (target.path.isEmpty() && why)
        *why = target.refusal;
    return target.path;
}

bool UserFileWriter::Fail(const QString& reason)
{
    failed = true;
    // Stored before the reset, because callers pass the draft's own Why() text.
    failure = reason;
    draft.reset(); // removes the draft
    return false;
}

bool UserFileWriter::Open()
{
    Cancel();
    failed = false;
    failure.clear();
    QString reason;
    targetPath = ResolveTarget(givenPath, &reason);
    if (targetPath.isEmpty())
        return Fail(reason);
    draft = std::make_unique<platform::FileDraft>();
    if (!draft->Open(targetPath))
        return Fail(draft->Why());
    return true;
}

QIODevice& UserFileWriter::Device()
{
    // Kept across a later Open, since the device looks up the writer's current draft at each
    // write.
    if (!device)
        device = std::make_unique<DraftDevice>(*this);
    return *device;
}

bool UserFileWriter::Write(const QByteArray& bytes)
{
    // After a failure its reason is repeated, so the first cause is not hidden by the missing
    // draft.
    if (!draft)
        return Fail(failed ? failure : QStringLiteral("the file is not open"));
    if (!draft->Write(bytes))
        return Fail(draft->Why());
    return true;
}

bool UserFileWriter::Commit()
{
    if (!draft)
        return Fail(failed ? failure : QStringLiteral("the file is not open"));
    // The exchange reads and clears the flag in one step, so of two commits racing on different
    // threads just one takes the failure.
    if (failNextCommit.exchange(false))
        return Fail(QStringLiteral("No space left on device"));
    if (!draft->Commit())
        return Fail(draft->Why());
    draft.reset();
    return true;
}

void UserFileWriter::Cancel()
{
    draft.reset();
}

bool UserFileWriter::WriteWhole(const QString& path, const QByteArray& bytes, QString* why)
{
    UserFileWriter writer(path);
    // The chain stops at the first failed step, so Why() still names that step's reason.
    const bool saved = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (!saved && why)
        *why = writer.Why();
    return saved;
}

bool UserFileWriter::RenameOver(const QString& finishedPath, const QString& path, QString* why)
{
    if (failNextCommit.exchange(false)) {
        if (why)
            *why = QStringLiteral("No space left on device");
        return false;
    }
    const QString reason = platform::ReplaceWithFinishedFile(finishedPath, path);
    if (!reason.isEmpty() && why)
        *why = reason;
    return reason.isEmpty();
}

void UserFileWriter::FailNextCommitForTest()
{
    failNextCommit.store(true);
}
