#include "app/UserFileWriter.h"

#include "app/UserFile.h"

#include <QFile>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// As many links as the system follows in one path.
constexpr int kMaxLinkHops = 40;

// Set by a test, taken by the next commit on any thread.
std::atomic<bool> failNextCommit{false};

fs::path ToFsPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString FromFsPath(const fs::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

QString ErrorText(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// The target must still be a regular file (not a link, which a swap would
// have put there) or absent.
QString StillReplaceable(const QString& target)
{
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(ToFsPath(target), error)))
        return QStringLiteral("it was replaced by a symbolic link while being saved");
    return UserFile::CheckReplaceable(target);
}

} // namespace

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
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return QString();
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no path given"));
    std::error_code error;
    fs::path at = fs::absolute(ToFsPath(path), error);
    if (error)
        return fail(ErrorText(error));
    // Each link's own target, relative ones taken from the link's folder;
    // the path is not normalised, as ".." after a linked folder leads
    // elsewhere than the text suggests.
    for (int hops = 0;; ++hops) {
        if (!fs::is_symlink(fs::symlink_status(at, error)))
            break;
        if (hops == kMaxLinkHops)
            return fail(QStringLiteral("it is a loop of symbolic links"));
        const fs::path next = fs::read_symlink(at, error);
        if (error)
            return fail(ErrorText(error));
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    const QString target = FromFsPath(at);
    if (const QString refusal = UserFile::CheckReplaceable(target); !refusal.isEmpty())
        return fail(refusal);
    return target;
}

bool UserFileWriter::Fail(const QString& reason)
{
    failed = true;
    failure = reason;
    if (file)
        file->cancelWriting();
    file.reset();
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
    file = std::make_unique<QSaveFile>(targetPath);
    // Never written in place: a folder that allows no temporary file fails.
    file->setDirectWriteFallback(false);
    if (!file->open(QIODevice::WriteOnly))
        return Fail(file->errorString());
    return true;
}

QIODevice& UserFileWriter::Device()
{
    Q_ASSERT(file);
    return *file;
}

bool UserFileWriter::Write(const QByteArray& bytes)
{
    if (!file)
        return Fail(failed ? failure : QStringLiteral("the file is not open"));
    if (file->write(bytes) != bytes.size())
        return Fail(file->errorString());
    return true;
}

bool UserFileWriter::Commit()
{
    if (!file)
        return Fail(failed ? failure : QStringLiteral("the file is not open"));
    if (failNextCommit.exchange(false))
        return Fail(QStringLiteral("no space left on device"));
    if (file->error() != QFileDevice::NoError)
        return Fail(file->errorString());
    if (const QString refusal = StillReplaceable(targetPath); !refusal.isEmpty())
        return Fail(refusal);
    if (!file->commit()) {
        const QString reason = file->errorString();
        file.reset();
        return Fail(reason);
    }
    file.reset();
    return true;
}

void UserFileWriter::Cancel()
{
    if (file)
        file->cancelWriting();
    file.reset();
}

bool UserFileWriter::WriteWhole(const QString& path, const QByteArray& bytes, QString* why)
{
    UserFileWriter writer(path);
    const bool saved = writer.Open() && writer.Write(bytes) && writer.Commit();
    if (!saved && why)
        *why = writer.Why();
    return saved;
}

bool UserFileWriter::RenameOver(const QString& finishedPath, const QString& path, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    QString reason;
    const QString target = ResolveTarget(path, &reason);
    if (target.isEmpty())
        return fail(reason);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(ToFsPath(finishedPath), error)))
        return fail(QStringLiteral("the finished file is missing or not a regular file"));
    if (failNextCommit.exchange(false))
        return fail(QStringLiteral("no space left on device"));
    fs::rename(ToFsPath(finishedPath), ToFsPath(target), error);
    if (error)
        return fail(ErrorText(error));
    return true;
}

void UserFileWriter::FailNextCommitForTest()
{
    failNextCommit.store(true);
}
