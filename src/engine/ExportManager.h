#pragma once

#include "engine/EngineTypes.h"
#include "media/VideoFrame.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class DecodeManager;
class ExportAudioFitter;
class ExportWorker;
class QProcess;
class QThread;
class Timeline;
struct ExportProperties;

// Talks to the external ffmpeg program for one export task: the audio task or
// the video task of a timeline export, or one viewer capture. It starts ffmpeg
// with a command line that reads raw audio or raw video from its standard
// input, writes into that input and closes it, and afterwards runs the
// commands that join movie segments, merge audio and video and convert audio.
// Everything ffmpeg prints, and every error of its own, goes out as an export
// log message.
//
// Process handling, files and command lines are in ExportManager.cpp and
// ExportCommands.cpp; the timeline export (decoding a copy of the timeline and
// streaming it to ffmpeg) in ExportManagerTimeline.cpp; the viewer capture in
// ExportManagerCapture.cpp.
//
// Threads: an export task's manager lives on that task's worker thread, a
// capture's on the GUI thread; every member runs on that thread. The one thing
// shared with other threads is the ExportProperties record: its flags and
// progress values are atomic words (the GUI thread sets `cancelled` and reads
// the progress; the video task waits on the audio task's running flag); the
// rest was filled before the tasks started, except the segment list and the
// concatenation list path, which the video task writes and the monitor panel
// reads only after both tasks ended. The video task's decoding thread shares
// only the export copy's atomic playback time with it. Results only
// count as success when ffmpeg exited normally with code 0 and wrote a
// non-empty file; final outputs are written under a temporary name beside
// the output and renamed over it only then, so a failed export leaves no half
// file and keeps an existing one. The frames of an image sequence are
// written into a hidden folder in the output folder in the same way and
// renamed out of it, each over an earlier frame of its name, once ffmpeg
// has ended well.
class ExportManager : public QObject
{
    Q_OBJECT

public:
    enum Mode : int { NoMode = 0, AudioMode = 1, VideoMode = 2 };

    explicit ExportManager(QObject* parent = nullptr);
    ~ExportManager() override;

    // ---- preparation (GUI thread) ----
    // Checks the output, resolves the ffmpeg program, fills in the export's
    // paths and creates the temporary folder. Empty on success, else the
    // error text.
    static QString PrepareExport(ExportProperties* properties);
    // Deletes the temporary files and folder; empty or the error text.
    static QString RemoveTemporaryFiles(const ExportProperties& properties);
    // Empty when the text may name an output's base file name; otherwise why
    // not. A name holding a path separator, or "." or "..", would put the
    // output outside the folder asked for.
    static QString CheckBaseFileName(const QString& baseFileName);
    // Where ffmpeg writes an image sequence's frames until it has ended
    // well: a hidden folder of this export's in the output folder, so the
    // frames are then renamed over any earlier ones on one file system.
    static QString ImageSequenceStagePath(const ExportProperties& properties);
    // The program an ffmpegExePath setting names: the setting itself, or the
    // ffmpeg found on PATH when it is empty ("ffmpeg" when there is none).
    static QString ResolveFfmpegPath(const QString& setting);
    // Whether the program takes "-display_rotation" ("ffmpeg -h full" is
    // asked once per program and file date).
    static bool SupportsDisplayRotation(const QString& program);
    static int GetCrf(int quality);
    static QString GetPresetName(int preset);
    // The filter chain of a movie segment for an output size: fitted inside
    // it keeping the aspect ratio, centred on black, tagged with the pixel
    // aspect; BT.709 limited range for a viewer capture, a 1/2.2 gamma for a
    // linear source. The benchmark's reference run uses it too.
    static QString MovieFilterChain(int width, int height, float sampleAspectRatio, bool linear,
                                    bool viewerCapture);
    // Movies are encoded 4:2:0: an odd output size is rounded down to even.
    static int EvenSize(int size) { return size > 2 ? size & ~1 : 2; }

    // ---- timeline export (ExportManagerTimeline.cpp) ----
    void ExportAudio(Timeline* timeline, ExportProperties* properties);
    void ExportVideo(Timeline* timeline, ExportProperties* properties);
    void Initialize(int mode, Timeline* timeline, ExportProperties* properties);
    void EndVideoDecoding();

    // ---- viewer capture (ExportManagerCapture.cpp) ----
    void BeginViewerExport(ExportProperties* properties);
    void EndViewerExport();

    // ---- processes and command lines (ExportManager.cpp, ExportCommands.cpp) ----
    // Runs one command to its end; true when it started and ended normally
    // with code 0.
    bool RunProcess(const QStringList& arguments);
    void LogCommand(const QStringList& arguments, bool general, bool video, bool audio);
    void StartAudioEncoder();
    void StartVideoEncoder(bool linear, float sampleAspectRatio);
    void CloseAudioEncoder();
    void CloseVideoEncoder();
    void FinalizeVideoSegments();
    void ConcatSegments();
    void MoveVideoToOutput();
    void MergeAudioVideo();
    void ConvertToWav();

    bool IsEncoderRunning() const { return encoderRunning; }

signals:
    void ExportLogMsgReceived(const QString& text, ExportLoggingMsgType msgType, bool isErrorMsg);
    void VideoDecodingReadyWait();
    void VideoExportEnded();

public slots:
    void WriteAudioData();
    void WriteVideoFrame(VideoFramePtr videoFrame);
    void WriteSnapshotFrame(const QImage& image, int frameNumber);
    void ProcessExportOutput();
    void ProcessExportError();
    void LogGeneralMsg(const QString& text, bool isErrorMsg);
    void LogAudioMsg(const QString& text, bool isErrorMsg);
    void LogVideoMsg(const QString& text, bool isErrorMsg);

private:
    // The picture size sent to ffmpeg: the export's own, made even (with a
    // warning) for movies; also the scale filter's text.
    void SetOutputSize();
    // The export has failed or was cancelled: later steps skip their work.
    bool IsStopped() const;
    void Fail(const QString& text);
    void LogOwnOutput(const QString& text, bool isErrorMsg);
    // Starts ffmpeg; false when it did not start within the bound.
    bool StartProcess(const QStringList& arguments);
    // Writes bytes to the running encoder and waits until ffmpeg took them;
    // false on a time-out (30 s in which ffmpeg took nothing), an ffmpeg that
    // ended, or a cancel.
    bool WriteToEncoder(const char* data, int64_t size, const QString& timeoutText);
    // Waits for the running process to end, killing it after timeoutMs in
    // which it neither printed anything nor used processor time (-1: no
    // bound), or a few seconds after a cancel. True when it ended by itself.
    bool WaitForProcessEnd(int timeoutMs, bool pumpEvents);
    // ffmpeg ended normally with code 0; logs the exit otherwise, with its
    // exit code and the last lines it printed.
    bool ProcessSucceeded();
    // Keeps the last lines ffmpeg printed (a few, each cut short).
    void KeepOutputTail(const QString& text);
    // Final outputs: written under a temporary name in the output's folder,
    // then renamed over the output.
    static QString PartialOutputPath(const ExportProperties& properties);
    bool CommitOutput(const QString& partialPath, const QString& errorText);
    // Renames the frames ffmpeg finished in the stage folder into the output
    // folder, each over an earlier file of its name.
    void CommitImageSequence();
    void CheckProcessExit(const QString& what);
    QString ImageSequencePattern() const;
    void WriteBlankFrame();
    // Audio bytes of the exported range: its time on the timeline, or, when
    // the output has pictures and they last longer (clips of other frame
    // rates), as long as the pictures.
    int64_t AudioRangeBytes() const;

    DecodeManager* decodeManager = nullptr; // audio task's decode loop (child)
    int mode = NoMode;
    QProcess* process = nullptr; // child; reused for every command
    QPointer<QThread> decodeThread; // video task's decoding thread
    // Lives on decodeThread and is deleted there when it finishes: after the
    // start only a flag here, never dereferenced.
    ExportWorker* exportWorker = nullptr;
    bool waitingForVideo = false;
    Timeline* timeline = nullptr;          // the task's export copy (not owned)
    ExportProperties* properties = nullptr; // not owned
    int outputWidth = 0; // the export's size; even for movies
    int outputHeight = 0;
    int64_t rangeDurationUs = 0;
    int rangeStartFrame = 0;
    int rangeEndFrame = 0;
    int currentFrame = 0;
    QString scaleText;
    int inputWidth = -1;
    int inputHeight = -1;
    int inputKind = 0; // PixelLayout: 2 planar 8-bit 4:2:0, 1 RGBA, 0 RGB
    QString inputPrimaries;
    QString inputTransfer;
    QString inputColorSpace;
    QString inputRange;
    int bytesPerPixel = 3;
    QString inputPixelFormat;
    int inputRotation = 0;
    bool inputIsLinear = false;
    int segmentIndex = -1;
    bool encoderRunning = false;
    int startNumber = 0;
    QByteArray audioBuffer;
    int chunkBytes = 0;
    int64_t totalBytes = 0;
    int64_t remainingBytes = 0;
    int bytesSinceStep = 0;
    bool audioReadStarted = false;
    // The audio task's fitting of a movie's sound to its pictures: owned by
    // ExportAudio while it runs, null otherwise and for a sound file.
    ExportAudioFitter* audioFitter = nullptr;
    bool rotationWarned = false;
    int64_t outputCount = 0; // pieces of output read from ffmpeg (signs of life)
    bool processStarted = false; // the last StartProcess started ffmpeg
    QStringList outputTail;      // the running command's last lines
    QByteArray blankFrame; // reused blank picture of the running input
};
