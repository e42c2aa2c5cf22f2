/*
 * Holds what is known of one media source, a single file or an image sequence, for threads that
 * probe, decode and display it. The constructor expands the path into a table with one record per
 * file; the probe then appends streams to the records, fills them in and calls NotifyParsed, which
 * corrects the cut range and emits the signals. Getters derive frame count, rate and duration from
 * the first file's streams, or from the project rate where those give no timing. Stream lists and
 * metadata are guarded by recordsMutex, while values of one word are atomic and are read without
 * it. Tables are replaced, not destroyed, while the source lives.
 */
#include "media/Source.h"

#include "app/FrameTime.h"
#include "app/Logger.h"
#include "app/ProjectValues.h"
#include "app/SourcePath.h"
#include "media/MediaTime.h"

#include <QFileInfo>

#include <QDir>
#include <QSet>

#include <algorithm>
#include <mutex>

namespace {

// Which files of a source exist. The frames of a long sequence all sit in
// one folder: that folder is listed once instead of asking for each frame
// (a million missing frames would be a million lookups).
class SequenceFolderListing
{
public:
    // Frames from this many on are looked up in a listing of their folder.
    static constexpr qsizetype listedFromCount = 256;

    // All the files must belong to one sequence, since only the first one's folder is listed. With
    // 255 files nothing is listed and Exists asks the disk 255 times; with 256 there is one
    // listing and the answers come from memory.
    explicit SequenceFolderListing(const QStringList& sequenceFiles)
    {
        if (sequenceFiles.size() < listedFromCount)
            return;
        folder = QFileInfo(sequenceFiles.first()).absolutePath();
        // Hidden and system entries are included because QFileInfo::exists finds them too; without
        // them a hidden frame would count as missing once a sequence is long enough to be listed.
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        names = QSet<QString>(entries.cbegin(), entries.cend());
        listed = true;
    }

    bool Exists(const QString& path) const
    {
        if (!listed)
            return QFileInfo::exists(path);
        const qsizetype cut = folder.size();
        // True only for a direct child of the folder. With folder "/shots/a" the cut is 8:
        // "/shots/a/f.png" has its slash there and the name starts at 9, "/shots/ab/f.png" has a
        // letter there, and "/shots/a/b/f.png" has a second slash. The length is tested first, so
        // that at(cut) stays in range and the name is not empty. In a root folder, whose path
        // already ends in the slash, the test fails and the disk is asked.
        const bool inFolder = path.size() > cut + 1 && path.at(cut) == u'/'
                              && path.startsWith(folder)
                              && path.indexOf(u'/', cut + 1) < 0;
        if (!inFolder)
            return QFileInfo::exists(path); // a relative path, say
        return names.contains(path.mid(cut + 1));
    }

private:
    // While this is false the other two fields are empty and say nothing about which files exist.
    bool listed = false;
    QString folder;
    QSet<QString> names;
};

} // namespace

// Missing files do not stop the construction: each keeps its place in the table with an error of
// its own, so an index still matches the position in the sequence. Only a path that cannot be
// parsed leaves the table empty. A null id is replaced by a new one.
Source::Source(const QString& path_, const QString& relativePath_, const QUuid& id_,
               QObject* parent)
    : QObject(parent)
    , id(id_.isNull() ? QUuid::createUuid() : id_)
    , path(path_)
    , relativePath(relativePath_)
    , imageSequenceFrameRate(ProjectRate())
{
    // A file that moved along with the project's source root is found again
    // through its root-relative path. A sequence's source path is never an
    // existing file, so only single files are relocated.
    const QFileInfo pathInfo(path);
    if (!pathInfo.exists() && !pathInfo.isFile()) {
        const QString relocated = FileHelpers::MakeSourceRootAbsolutePath(relativePath);
        // Without a file at the relocated place the path stays as given, and the errors below then
        // name the path the caller knows.
        if (!relocated.isEmpty() && QFileInfo(relocated).isFile())
            path = relocated;
    }
    // Computed from the final path, so it replaces the relative path that was passed in.
    relativePath = FileHelpers::MakeSourceRootRelativePath(path);

    auto table = std::make_unique<FileTable>();
    QStringList filePaths;
    if (!FileHelpers::ParseSourcePath(path, filePaths) || filePaths.isEmpty()) {
        error = SourceError::FilesNotFound;
        Logger::Error("Failed to create source: Invalid media path");
    } else {
        // The first file decides for all of them, so a single still image is handled as a sequence
        // of one frame.
        const bool sequence = FileHelpers::IsImageFile(filePaths.first());
        isImageSequence = sequence;
        if (sequence)
            isExr = FileHelpers::IsExrFile(filePaths.first());
        table->resize(filePaths.size());
        // A single file passes an empty list, which makes the listing fall back to asking the
        // disk.
        const SequenceFolderListing listing(sequence ? filePaths : QStringList());
        QString firstMissing;
        for (qsizetype i = 0; i < filePaths.size(); ++i) {
            SourceFileRecord& record = (*table)[i];
            record.path = filePaths[i];
            if (sequence)
                record.frameNumber = FileHelpers::GetImageFrameNumber(record.path);
            if (!listing.Exists(record.path)) {
                record.error = SourceError::FilesNotFound;
                // The absolute path is worked out for the first missing file only; the rest are
                // just counted.
                if (missingFileCount++ == 0)
                    firstMissing = QFileInfo(record.path).absoluteFilePath();
            }
        }
        // One line for all of them: a sequence may miss a million frames.
        if (missingFileCount == 1)
            Logger::Error(QStringLiteral("File not found: %1").arg(firstMissing));
        else if (missingFileCount > 1)
            Logger::Error(QStringLiteral("File not found: %1 (%2 of %3 files missing)")
                              .arg(firstMissing)
                              .arg(missingFileCount)
                              .arg(filePaths.size()));
        // One missing file is enough to mark the whole source, though the files that exist remain
        // usable through their records.
        if (missingFileCount > 0)
            error = SourceError::FilesNotFound;
    }
    // Published only when every record is filled in; the release store makes those writes visible
    // to a thread that acquires the pointer. Moving the unique_ptr afterwards does not move the
    // table itself.
    files.store(table.get(), std::memory_order_release);
    ownedTables.push_back(std::move(table));
}

Source::~Source() = default;

double Source::ProjectRate()
{
    return projectvalues::projectImageSequenceFrameRate.load();
}

bool Source::IsValidFileIndex(const FileTable& table, int i) const
{
    return i >= 0 && static_cast<size_t>(i) < table.size();
}

bool Source::FirstFileHasVideoLocked(const FileTable& table) const
{
    return !table.empty() && !table.front().videoStreams.empty();
}

// Call with recordsMutex held, and use the result before letting go of it. Null means that the
// project rate applies: for a sequence even when its images carry a video stream, because the rate
// recorded for a still image does not set the speed of the sequence.
const VideoStreamInfo* Source::TimingStreamLocked(const FileTable& table) const
{
    if (isImageSequence || !FirstFileHasVideoLocked(table))
        return nullptr;
    return &table.front().videoStreams.front();
}

// ---------------------------------------------------------------------------
// Frames, rates and durations

int Source::GetFrameCount() const
{
    const FileTable& table = Files();
    if (table.empty())
        return 0;
    std::shared_lock lock(recordsMutex);
    const SourceFileRecord& first = table.front();
    // The first file stands for the source. A sequence has one frame per file, missing ones
    // included, but counts as 0 until the probe has added a video stream to its first file.
    if (!first.videoStreams.empty())
        return isImageSequence ? static_cast<int>(table.size())
                               : first.videoStreams.front().frameCount.load();
    if (isImageSequence || first.audioStreams.empty())
        return 0;
    // Sound without video is measured in project frames: 10 seconds at 25 frames per second are
    // 10,000,000 / 40,000 = 250 frames.
    const double frameDuration = FrameDurationUs(ProjectRate());
    // Written as a negation so that a NaN is turned away as well as zero and negative durations.
    if (!(frameDuration > 0.0))
        return 0;
    const double frames = static_cast<double>(duration.load()) / frameDuration;
    // Limited before the cast, since converting a double beyond the range of int is undefined. A
    // last partial frame is dropped.
    return frames > 0.0 ? static_cast<int>(std::min(frames, 2147483647.0)) : 0;
}

double Source::GetFrameDuration() const
{
    {
        std::shared_lock lock(recordsMutex);
        // The value is copied while the lock is held; the project rate below needs no lock.
        if (const VideoStreamInfo* video = TimingStreamLocked(Files()))
            return video->frameDuration;
    }
    return FrameDurationUs(ProjectRate());
}

double Source::GetFrameRate() const
{
    {
        std::shared_lock lock(recordsMutex);
        if (const VideoStreamInfo* video = TimingStreamLocked(Files()))
            return video->frameRate;
    }
    return ProjectRate();
}

void Source::GetFrameRateFraction(int& num, int& den) const
{
    {
        std::shared_lock lock(recordsMutex);
        if (const VideoStreamInfo* video = TimingStreamLocked(Files())) {
            num = video->frameRateNum;
            den = video->frameRateDen;
            return;
        }
    }
    // The project rate is a decimal such as 23.976: give its exact fraction
    // rather than the truncated whole number.
    const auto [n, d] = FrameRateToFraction(ProjectRate());
    num = n;
    den = d;
}

int64_t Source::GetDuration() const
{
    // Counts the files in the table, so a sequence has a duration before it is probed, while
    // GetFrameCount still gives 0. At 24 frames per second a frame is cut to 41,666 microseconds,
    // and 100 files last 4,166,600.
    if (isImageSequence) {
        // The frame duration is cut to whole microseconds before multiplying.
        const auto perFrame = static_cast<int64_t>(FrameDurationUs(imageSequenceFrameRate));
        return perFrame * static_cast<int64_t>(Files().size());
    }
    return duration;
}

double Source::GetDurationSeconds() const
{
    return static_cast<double>(GetDuration()) / 1000000.0;
}

QString Source::GetDurationText() const
{
    return FormatTimeText(GetDuration());
}

// ---------------------------------------------------------------------------
// Cut range

int64_t Source::GetCutInTime() const
{
    return cutInTime;
}

int64_t Source::GetCutOutTime() const
{
    // Read once, so that the value tested is the value returned. A negative one means "to the
    // end", which is worked out at each call and so follows the frame count when probing changes
    // it.
    const int64_t t = cutOutTime;
    if (t >= 0)
        return t;
    return FrameToEndTime(GetFrameCount() - 1, GetFrameDuration());
}

int Source::GetCutInFrame() const
{
    return cutInFrame;
}

int Source::GetCutOutFrame() const
{
    // The time, not the frame, tells whether a cut-out is set; SetCutOutFrame keeps both at -1
    // when there is none. With no cut-out and no known frames the result is -1.
    if (cutOutTime.load() >= 0)
        return cutOutFrame;
    return GetFrameCount() - 1;
}

int Source::GetCutOutFrameSetting() const
{
    // The setting itself, with -1 for "to the end", where GetCutOutFrame would give the last
    // frame's number.
    return cutOutTime.load() >= 0 ? cutOutFrame.load() : -1;
}

bool Source::HasFullRange() const
{
    // Also true before probing when no cut is set: both sides of the second comparison are then
    // -1.
    return cutInFrame.load() == 0 && GetCutOutFrame() == GetFrameCount() - 1;
}

void Source::SetCutInFrame(int frame)
{
    // The limits apply in turn: zero, the cut-out if one is set, the last frame if the count is
    // known. Of 100 frames with a cut-out at 50, a request for 80 becomes 50; without a cut-out,
    // 150 becomes 99.
    int value = frame < 0 ? 0 : frame;
    const int cutOut = cutOutFrame;
    if (cutOut >= 0 && cutOut < value)
        value = cutOut;
    // A cut-in past the last frame would give the clips a negative length.
    // Before probing the frame count is unknown and the value is kept.
    const int frameCount = GetFrameCount();
    if (frameCount > 0 && value > frameCount - 1)
        value = frameCount - 1;
    if (value == cutInFrame.load())
        return;
    cutInFrame = value;
    cutInTime = FrameToTime(value, GetFrameDuration());
    emit CutInOutChanged();
}

void Source::SetCutOutFrame(int frame)
{
    // A cut-out on the last frame or past it means "to the end". Before the
    // frame count is known (not parsed yet, the file missing or unreadable)
    // the value is kept, as the cut-in's is, so a save does not lose it.
    const int frameCount = GetFrameCount();
    int value = -1;
    // Of 100 frames, 98 is kept while 99 and 120 both become -1. A cut-out before the cut-in moves
    // up to it: 10 with a cut-in of 30 becomes 30. With an unknown count, 120 is kept, and
    // NotifyParsed passes it through here again later.
    if (frame >= 0 && (frameCount <= 0 || frame < frameCount - 1))
        value = std::max(frame, cutInFrame.load());
    if (value == cutOutFrame.load())
        return;
    cutOutFrame = value;
    cutOutTime = value < 0 ? int64_t(-1) : FrameToEndTime(value, GetFrameDuration());
    emit CutInOutChanged();
}

// ---------------------------------------------------------------------------
// Streams

int Source::GetVideoStreamCount() const
{
    const FileTable& table = Files();
    if (table.empty())
        return 0;
    std::shared_lock lock(recordsMutex);
    return static_cast<int>(table.front().videoStreams.size());
}

int Source::GetAudioStreamCount() const
{
    const FileTable& table = Files();
    // A sequence reports no audio whatever its records hold, which also keeps SetAudioStreamIndex
    // at 0 for it.
    if (table.empty() || isImageSequence)
        return 0;
    std::shared_lock lock(recordsMutex);
    return static_cast<int>(table.front().audioStreams.size());
}

void Source::SetAudioStreamIndex(int index)
{
    // An index out of range falls back to the first stream. Before the probe has listed the audio
    // streams the count is 0, so any index given then becomes 0.
    audioStreamIndex = (index < 0 || index >= GetAudioStreamCount()) ? 0 : index;
}

int Source::GetAudioStreamIndex() const
{
    return audioStreamIndex;
}

void Source::SetAudioDelay(int64_t delayUs)
{
    audioDelay = delayUs;
}

int64_t Source::GetAudioDelay() const
{
    return audioDelay;
}

// The record pointers are checked although callers pass valid indices: a
// decode thread may still ask a source that the GUI thread has just cleared.
template <typename List>
static auto* RecordAt(List& list, int index)
{
    // The pointer's constness follows the list's, so one template serves both the read and the
    // write getters.
    return (index >= 0 && static_cast<size_t>(index) < list.size()) ? &list[index] : nullptr;
}

const AudioStreamInfo* Source::GetAudioStreamInfo(int fileIndex, int streamIndex) const
{
    const FileTable& table = Files();
    if (!IsValidFileIndex(table, fileIndex))
        return nullptr;
    std::shared_lock lock(recordsMutex);
    return RecordAt(table[fileIndex].audioStreams, streamIndex);
}

AudioStreamInfo* Source::GetAudioStreamInfoForWrite(int fileIndex, int streamIndex)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, fileIndex))
        return nullptr;
    // A shared lock is enough because the list is only looked up, not changed. It is released
    // before the caller uses the pointer, so while other threads read, only fields that are atomic
    // themselves may be written through it.
    std::shared_lock lock(recordsMutex);
    return RecordAt(table[fileIndex].audioStreams, streamIndex);
}

const VideoStreamInfo* Source::GetVideoStreamInfo(int fileIndex, int streamIndex) const
{
    const FileTable& table = Files();
    if (!IsValidFileIndex(table, fileIndex))
        return nullptr;
    std::shared_lock lock(recordsMutex);
    return RecordAt(table[fileIndex].videoStreams, streamIndex);
}

VideoStreamInfo* Source::GetVideoStreamInfoForWrite(int fileIndex, int streamIndex)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, fileIndex))
        return nullptr;
    std::shared_lock lock(recordsMutex);
    return RecordAt(table[fileIndex].videoStreams, streamIndex);
}

int Source::GetVideoAvStreamIndex() const
{
    const FileTable& table = Files();
    std::shared_lock lock(recordsMutex);
    // -1 when there is no video, since 0 is a valid stream index.
    return FirstFileHasVideoLocked(table) ? table.front().videoStreams.front().streamIndex : -1;
}

int64_t Source::GetVideoStartTime() const
{
    const FileTable& table = Files();
    std::shared_lock lock(recordsMutex);
    return FirstFileHasVideoLocked(table) ? table.front().videoStreams.front().startTime.load()
                                          : 0;
}

// ---------------------------------------------------------------------------
// State, identity and paths

QString Source::GetErrorText() const
{
    return ErrorText(GetError());
}

QString Source::ErrorText(int e)
{
    // A number that matches no enumerator falls through to the empty text, as None does. There is
    // no default label, so compilers can warn when a new error has no text here.
    switch (static_cast<SourceError>(e)) {
    case SourceError::FilesNotFound:
        return tr("File(s) not found");
    case SourceError::ParsingFailed:
        return tr("Media parsing failed");
    case SourceError::OpenInputFailed:
        return tr("Failed to open input");
    case SourceError::StreamInfoFailed:
        return tr("Failed to find stream info");
    case SourceError::None:
        break;
    }
    return QString();
}

void Source::UpdateRelativePath()
{
    relativePath = FileHelpers::MakeSourceRootRelativePath(path);
}

QString Source::GetAbsolutePath() const
{
    return QFileInfo(path).absoluteFilePath();
}

QString Source::GetFileName() const
{
    return QFileInfo(path).fileName();
}

bool Source::IsSamePath(const QString& otherPath) const
{
    // Compares path text without touching the disk, so it also works for a sequence's path and for
    // missing files. Links are not resolved.
    return QFileInfo(path).absoluteFilePath() == QFileInfo(otherPath).absoluteFilePath();
}

int Source::GetFileCount() const
{
    return static_cast<int>(Files().size());
}

QStringList Source::GetAbsolutePaths() const
{
    QStringList result;
    const FileTable& table = Files();
    result.reserve(static_cast<qsizetype>(table.size()));
    for (const SourceFileRecord& record : table)
        result.append(QFileInfo(record.path).absoluteFilePath());
    return result;
}

bool Source::ContainsFile(const QString& filePath) const
{
    const QFileInfo wanted(filePath);
    for (const SourceFileRecord& record : Files()) {
        // QFileInfo's comparison follows the file system's rules on letter case, unlike the text
        // comparison in IsSamePath. Each record may cost a lookup, which adds up in a long
        // sequence.
        if (QFileInfo(record.path) == wanted)
            return true;
    }
    return false;
}

QString Source::GetAbsolutePathAt(int i) const
{
    const FileTable& table = Files();
    return IsValidFileIndex(table, i) ? QFileInfo(table[i].path).absoluteFilePath() : QString();
}

QString Source::GetFileNameAt(int i) const
{
    const FileTable& table = Files();
    return IsValidFileIndex(table, i) ? QFileInfo(table[i].path).fileName() : QString();
}

int Source::GetFrameNumberAt(int i) const
{
    const FileTable& table = Files();
    return IsValidFileIndex(table, i) ? table[i].frameNumber : -1;
}

bool Source::FileExistsAt(int i) const
{
    const FileTable& table = Files();
    // Asks the disk now, whereas IsFileMissingAt reports the error recorded earlier; the two
    // differ when a file appears or vanishes in between.
    return IsValidFileIndex(table, i) && QFileInfo::exists(table[i].path);
}

bool Source::IsFileParsedAt(int i) const
{
    const FileTable& table = Files();
    return IsValidFileIndex(table, i) && table[i].isParsed.load();
}

bool Source::IsFileMissingAt(int i) const
{
    return GetFileErrorAt(i) == SourceError::FilesNotFound;
}

SourceError Source::GetFileErrorAt(int i) const
{
    const FileTable& table = Files();
    // None also stands for an index outside the table, so it does not prove that the file exists.
    return IsValidFileIndex(table, i) ? table[i].error.load() : SourceError::None;
}

void Source::Clear()
{
    // An empty table takes the old one's place instead of the old one being emptied: a thread that
    // already holds a reference to it can go on reading, as ownedTables keeps it until the source
    // is destroyed. The path and the id are kept.
    auto empty = std::make_unique<FileTable>();
    files.store(empty.get(), std::memory_order_release);
    ownedTables.push_back(std::move(empty));
    relativePath.clear();
    duration = 0;
    isImageSequence = false;
    isParsed = false;
    // Makes the next NotifyParsed emit Parsed again rather than Updated.
    parsedAnnounced = false;
    error = SourceError::None;
    missingFileCount = 0;
}

// ---------------------------------------------------------------------------
// Writing by the probe and the decoders

void Source::SetDuration(int64_t durationUs)
{
    duration = durationUs;
}

void Source::SetError(SourceError e)
{
    error = e;
}

SourceError Source::SetFileErrorAt(int i, SourceError e)
{
    FileTable& table = FilesForWrite();
    // Returns the error that was replaced, in one atomic step: when several threads report the
    // same failure, only one of them sees the change.
    return IsValidFileIndex(table, i) ? table[i].error.exchange(e) : SourceError::None;
}

void Source::SetFileParsedAt(int i)
{
    FileTable& table = FilesForWrite();
    // To be set after the record's streams and metadata are written, so that a thread that sees
    // the flag finds them complete.
    if (IsValidFileIndex(table, i))
        table[i].isParsed = true;
}

void Source::SetFileMetadataAt(int i, const QMap<QString, QString>& metadata)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, i))
        return;
    // A map is more than one word and cannot be swapped atomically, so readers are kept out while
    // it is assigned.
    std::unique_lock lock(recordsMutex);
    table[i].metadata = metadata;
}

int Source::AppendAudioStreamInfo(int fileIndex)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, fileIndex))
        return -1;
    // Exclusive because the list itself grows. The new entry holds default values until
    // SetAudioStreamInfo fills it in at the index returned here.
    std::unique_lock lock(recordsMutex);
    auto& list = table[fileIndex].audioStreams;
    list.emplace_back();
    return static_cast<int>(list.size()) - 1;
}

int Source::AppendVideoStreamInfo(int fileIndex)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, fileIndex))
        return -1;
    std::unique_lock lock(recordsMutex);
    auto& list = table[fileIndex].videoStreams;
    list.emplace_back();
    return static_cast<int>(list.size()) - 1;
}

bool Source::SetAudioStreamInfo(int fileIndex, int streamIndex, const AudioStreamInfo& info)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, fileIndex))
        return false;
    std::unique_lock lock(recordsMutex);
    auto& list = table[fileIndex].audioStreams;
    // Only an entry that was appended before can be replaced; the list is not extended to reach
    // the index.
    if (streamIndex < 0 || static_cast<size_t>(streamIndex) >= list.size())
        return false;
    list[streamIndex] = info;
    return true;
}

bool Source::SetVideoStreamInfo(int fileIndex, int streamIndex, const VideoStreamInfo& info)
{
    FileTable& table = FilesForWrite();
    if (!IsValidFileIndex(table, fileIndex))
        return false;
    std::unique_lock lock(recordsMutex);
    auto& list = table[fileIndex].videoStreams;
    if (streamIndex < 0 || static_cast<size_t>(streamIndex) >= list.size())
        return false;
    list[streamIndex] = info;
    return true;
}

void Source::CopyFileProbeFrom(const Source& other, int fileIndex)
{
    FileTable& table = FilesForWrite();
    const FileTable& from = other.Files();
    // Copying from itself is refused before any locking: taking the same mutex shared and then
    // exclusive on one thread would block for good.
    if (&other == this || !IsValidFileIndex(table, fileIndex) || !other.IsValidFileIndex(from, fileIndex))
        return;
    // Duration and error belong to the whole source and are taken over whichever file is copied.
    SetDuration(other.GetDuration());
    SetError(other.error.load());
    const SourceFileRecord& record = from[fileIndex];
    table[fileIndex].error = record.error.load();
    {
        std::shared_lock readLock(other.recordsMutex);
        std::unique_lock lock(recordsMutex);
        table[fileIndex].metadata = record.metadata;
        table[fileIndex].audioStreams = record.audioStreams;
        table[fileIndex].videoStreams = record.videoStreams;
    }
    // Comes last, after the lists are in place. A record that was not parsed leaves this flag as
    // it was instead of clearing it.
    if (record.isParsed.load())
        table[fileIndex].isParsed = true;
}

void Source::NotifyParsed()
{
    // A cut-in given before the frame count was known may lie past the last
    // frame: bring it in on the source's own thread, ahead of the
    // announcement (both are delivered there in this order).
    const int frameCount = GetFrameCount();
    // The function reads the cut-in when it runs, not now, so a change made in between is
    // respected. Of 100 frames, a cut-in of 150 becomes 99, while a kept cut-out of 99 or more
    // becomes -1, "to the end".
    if (frameCount > 0 && cutInFrame.load() > frameCount - 1)
        QMetaObject::invokeMethod(this, [this] { SetCutInFrame(cutInFrame.load()); });
    // Likewise a cut-out kept while the length was unknown.
    if (frameCount > 0 && cutOutFrame.load() >= frameCount - 1)
        QMetaObject::invokeMethod(this, [this] { SetCutOutFrame(cutOutFrame.load()); });
    // The exchange lets exactly one caller announce Parsed even if two threads finish together;
    // later calls emit Updated until Clear resets the flag.
    if (!parsedAnnounced.exchange(true))
        emit Parsed();
    else
        emit Updated();
    isParsed = true;
}
