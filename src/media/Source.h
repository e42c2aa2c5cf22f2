#pragma once

#include "media/SharedValue.h"
#include "platform/LiveCounter.h"
#include "media/StreamInfo.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

// One media item known to the project: a single video or audio file, or
// an image sequence named by one source path. Holds one SourceFileRecord per
// file with the stream records that probing fills in, the cut range, the
// chosen audio stream, the audio delay and the error state, and answers the
// durations, frame counts and rates everybody else asks for.
//
// Threads. The object lives on the GUI thread (a Qt child of the clip that
// made it). Probing writes from the parse worker (file 0) and from the
// image-sequence decoder's pool threads (one further file each); decoders on
// the decode and export threads read the records and write the shared words
// of them (scan times, seek offsets, file errors). The rules:
// - The list of file records is built once in the constructor and never
//   resized. Clear swaps in an empty list but keeps the old one alive until
//   the Source is destroyed, so record pointers held by frames or decoders
//   never dangle.
// - Stream lists and file metadata change only through the Set/Append
//   operations below, under recordsMutex (exclusive); every operation that
//   reads them takes it shared. A probe fills a record locally and stores it
//   whole with SetAudioStreamInfo / SetVideoStreamInfo.
// - Pointers from Get...StreamInfo(ForWrite) are stable. Through them other
//   threads read a file's records only after that file was announced
//   (NotifyParsed); after that only the SharedValue fields are written.
// - Plain words shared across threads (duration, error, parse flags, cut
//   range, audio choice) are SharedValue; each says who writes it.
class Source : public QObject
{
    Q_OBJECT

public:
    // Builds the file records from the source path; see the .cpp for the
    // relocation against the source root and the missing-file rules.
    Source(const QString& path, const QString& relativePath, const QUuid& id,
           QObject* parent = nullptr);
    ~Source() override;
    // The Sources alive in the process (tests and measures).
    static int LiveCount() { return ::LiveCounter<Source>::Get(); }

    // --- frames, rates and durations (any thread) ---
    int GetFrameCount() const;
    double GetFrameDuration() const;
    double GetFrameRate() const;
    // The exact rational rate: the stream's own, else the project rate's
    // fraction (23.976 gives 24000/1001).
    void GetFrameRateFraction(int& num, int& den) const;
    int64_t GetDuration() const;
    double GetDurationSeconds() const;
    QString GetDurationText() const;

    // --- cut range (set on the GUI thread, read anywhere) ---
    int64_t GetCutInTime() const;
    int64_t GetCutOutTime() const;
    int GetCutInFrame() const;
    int GetCutOutFrame() const;
    // The cut-out as set, -1 for "to the end": unlike GetCutOutFrame it does
    // not read the length, so it is the same before and after probing.
    int GetCutOutFrameSetting() const;
    bool HasFullRange() const;
    void SetCutInFrame(int frame);
    void SetCutOutFrame(int frame);

    // --- streams ---
    int GetVideoStreamCount() const;
    int GetAudioStreamCount() const;
    void SetAudioStreamIndex(int index); // GUI thread
    int GetAudioStreamIndex() const;
    void SetAudioDelay(int64_t delayUs); // GUI thread
    int64_t GetAudioDelay() const;
    // Stable pointers to the records; null when an index is out of range
    // (which also happens after Clear). Write only SharedValue fields through
    // the ForWrite forms once the file has been announced.
    const AudioStreamInfo* GetAudioStreamInfo(int fileIndex, int streamIndex) const;
    AudioStreamInfo* GetAudioStreamInfoForWrite(int fileIndex, int streamIndex);
    const VideoStreamInfo* GetVideoStreamInfo(int fileIndex, int streamIndex) const;
    VideoStreamInfo* GetVideoStreamInfoForWrite(int fileIndex, int streamIndex);
    int GetVideoAvStreamIndex() const;
    int64_t GetVideoStartTime() const;

    // --- state ---
    bool IsImageSequence() const { return isImageSequence; }
    bool IsExr() const { return isExr; }
    bool IsParsed() const { return isParsed; }
    bool HasError() const { return error.load() != SourceError::None; }
    int GetError() const { return static_cast<int>(error.load()); }
    QString GetErrorText() const;
    static QString ErrorText(int error);
    int GetMissingFileCount() const { return missingFileCount; }

    // --- identity and paths ---
    QUuid GetId() const { return id; }
    QString GetPath() const { return path; }
    QString GetRelativePath() const { return relativePath; } // GUI thread
    void UpdateRelativePath();                                // GUI thread
    QString GetAbsolutePath() const;
    QString GetFileName() const;
    bool IsSamePath(const QString& otherPath) const;

    // --- files (indices are checked) ---
    int GetFileCount() const;
    QStringList GetAbsolutePaths() const;
    bool ContainsFile(const QString& filePath) const;
    QString GetAbsolutePathAt(int i) const;
    QString GetFileNameAt(int i) const;
    int GetFrameNumberAt(int i) const;
    bool FileExistsAt(int i) const;
    bool IsFileParsedAt(int i) const;
    bool IsFileMissingAt(int i) const;
    SourceError GetFileErrorAt(int i) const;

    // GUI thread: drops the file records (kept alive, see above) and resets
    // the relative path, duration, sequence and parse flags, error and
    // missing count. Cut range, EXR flag and audio choices stay.
    void Clear();

    // --- writing by the probe and the decoders (the probing / decoding thread) ---
    void SetDuration(int64_t durationUs);
    void SetError(SourceError e);
    // Stores e on file i and returns the error it replaced (None when i is
    // out of range), so a caller can log a failure only when it first appears.
    SourceError SetFileErrorAt(int i, SourceError e);
    void SetFileParsedAt(int i);
    void SetFileMetadataAt(int i, const QMap<QString, QString>& metadata);
    // Append a default record to file i and return its index (-1 when i is
    // out of range).
    int AppendAudioStreamInfo(int fileIndex);
    int AppendVideoStreamInfo(int fileIndex);
    // Store a whole record at an existing index; false when out of range.
    bool SetAudioStreamInfo(int fileIndex, int streamIndex, const AudioStreamInfo& info);
    bool SetVideoStreamInfo(int fileIndex, int streamIndex, const VideoStreamInfo& info);
    // Takes over what a probe of another Source of the same path found for
    // file fileIndex: duration, error, the file's error, metadata, stream
    // records and parsed flag, as if the probe had run on this one. Announce
    // with NotifyParsed afterwards. The other source is no longer written.
    void CopyFileProbeFrom(const Source& other, int fileIndex);
    // Announces a completed probe: Parsed the first time, Updated afterwards;
    // the source counts as parsed from then on. Emitted on the caller's thread.
    void NotifyParsed();

signals:
    void Parsed();
    void Updated();
    void CutInOutChanged();

private:
    using FileTable = std::vector<SourceFileRecord>;

    const FileTable& Files() const { return *files.load(std::memory_order_acquire); }
    FileTable& FilesForWrite() { return *files.load(std::memory_order_acquire); }
    bool IsValidFileIndex(const FileTable& table, int i) const;
    // Whether file 0 has a video record; the caller holds recordsMutex shared.
    bool FirstFileHasVideoLocked(const FileTable& table) const;
    // File 0's video stream 0 when it gives the timing (a movie with video),
    // else null; the caller holds recordsMutex shared.
    const VideoStreamInfo* TimingStreamLocked(const FileTable& table) const;
    static double ProjectRate();

    ::LiveCounter<Source> live; // counted on whichever thread makes or ends it
    SharedValue<int64_t> duration = 0; // probing thread writes; any reads
    const QUuid id;
    QString path;         // fixed after construction
    QString relativePath; // GUI thread only
    // Cut range and audio choices: the GUI thread writes; decode threads read.
    SharedValue<int64_t> cutInTime = 0;
    SharedValue<int64_t> cutOutTime = -1;
    SharedValue<int> cutInFrame = 0;
    SharedValue<int> cutOutFrame = -1;
    // Written by the constructor and Clear (GUI thread); read anywhere.
    SharedValue<bool> isImageSequence = false;
    const double imageSequenceFrameRate;
    SharedValue<bool> isExr = false;
    SharedValue<int> audioStreamIndex = 0;
    SharedValue<int64_t> audioDelay = 0;

    // The current file records. Swapped only by Clear on the GUI thread;
    // every table ever used stays owned by ownedTables until destruction.
    std::atomic<FileTable*> files;
    std::vector<std::unique_ptr<FileTable>> ownedTables;
    // Guards the stream lists and metadata inside the records (see above).
    mutable std::shared_mutex recordsMutex;

    // Set after the first announcement (probing thread); read anywhere.
    SharedValue<bool> isParsed = false;
    // Claimed by the first announcement, so concurrent probes emit Parsed once.
    SharedValue<bool> parsedAnnounced = false;
    // Probing and decoders write; any reads.
    SharedValue<SourceError> error = SourceError::None;
    int missingFileCount = 0; // GUI thread (constructor, Clear)
};
