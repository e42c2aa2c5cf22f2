#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

// File services shared by the whole program: media and project file types,
// file-dialog filters, image frame numbers, dropped URLs, paths relative to
// the project's source root, revealing a file in the file manager, safe and
// free file names, and the image-sequence source paths.
//
// Never instantiated: every member is static and keeps no state besides the
// constant lists. Type tests, filters, frame numbers, source paths and name
// helpers are callable from any thread. The project and source-root paths
// read the project-wide values, which the GUI thread writes: call them there.
// ShowInFinder runs on the GUI thread.
//
// Source paths name one media source in one line of text: a file path, or an
// image sequence written as a pattern whose run of "#" before the last "."
// gives the zero-filled width of the frame numbers, then the frame range and,
// when the frames have gaps, the runs in parentheses:
//     /shots/sh010/comp.####.exr 1001-1100 (1001-1050 1052-1100)
class FileHelpers : public QObject
{
    Q_OBJECT

public:
    FileHelpers() = delete;

    // Extension lists: lower case, without the dot. Membership tests ignore case.
    static const QStringList videoExtensions;
    static const QStringList imageExtensions;
    static const QStringList audioExtensions;
    static const QStringList exrExtensions;
    static const QStringList projectExtensions; // the first one is offered when saving
    static const QStringList qtImageExtensions; // images the overlay choosers can read

    // Environment variables read by the settings load.
    static constexpr char configOverrideEnvVarName[] = "LMVS2_CONFIG_OVERRIDE_PATH";
    static constexpr char ffmpegOverrideEnvVarName[] = "LMVS2_FFMPEG_OVERRIDE_PATH";

    // --- Image-sequence source paths (SourcePath.cpp) ---

    // A source path may name at most this many frames; a larger range or run
    // list is refused with a logged error instead of being expanded.
    static constexpr qint64 maxSourcePathFrames = 1000000;
    // Longest file name a source path may build, and all of them together.
    static constexpr qint64 maxSourcePathNameLength = 4096;
    static constexpr qint64 maxSourcePathTotalChars = qint64(128) * 1024 * 1024;

    // Expands a source path into the files it names and appends them to
    // filePaths. Returns true also when the range names no frame; on failure
    // logs "Failed to parse source path ..." and appends nothing.
    static bool ParseSourcePath(const QString& sourcePath, QStringList& filePaths);
    // Groups files into source paths: numbered images of one folder and
    // pattern become one sequence line; every other file is passed through.
    // A lone numbered image brings in its whole sequence from the folder.
    static QStringList BuildSourcePaths(const QStringList& filePaths);
    // BuildSourcePaths of one file; the input itself when nothing results.
    static QString BuildSourcePath(const QString& filePath);
    // Completes a bare "#" pattern (or any one frame file) into a source path
    // by looking at its folder; returns the input when nothing matches.
    static QString ResolveSourcePathPattern(const QString& path);

    // --- File types ---

    static bool IsImageFile(const QString& path);
    static bool IsExrFile(const QString& path);
    static bool IsMediaFile(const QString& path);
    static bool IsProjectFile(const QString& path);
    // -1 for a non-image; else the trailing number of the complete base name,
    // 0 when there is none or it does not fit a 32-bit int.
    static int GetImageFrameNumber(const QString& path);

    // --- File-dialog filters ---

    static QString GetOpenProjectFileFilter();
    static QString GetOpenProjectSelectedFilter();
    static QString GetSaveProjectFileFilter();
    static QString GetSaveProjectSelectedFilter();
    static QString GetLogFileFilter();
    static QString GetLogSelectedFilter();
    static QString GetMediaFileFilter();
    static QString GetMediaSelectedFilter();
    static QString GetImageFileFilter();

    // --- Drops, URLs and text files ---

    // The media files of a drop. One dropped folder is listed when
    // allowFolder is set; with projectTakesOver a project file replaces
    // everything collected before it and ends the scan.
    static QList<QUrl> CollectDroppedMediaUrls(const QList<QUrl>& urls, bool allowFolder,
                                               bool projectTakesOver);
    static QStringList UrlsToLocalFiles(const QList<QUrl>& urls);
    // UTF-8 lines, trimmed, empty ones skipped; empty when unreadable.
    static QStringList ReadTextFileLines(const QString& path);

    // --- Project and source-root paths ---

    static QString GetProjectFilePath();
    static QString GetProjectDirPath();
    static QString GetSourceRootDirPath();
    static bool IsSourceRootDirValid();
    // The source root when it names an existing folder, else the project folder.
    static QString GetEffectiveSourceRootDirPath();
    static QString MakeSourceRootRelativePath(const QString& path);
    static QString MakeSourceRootAbsolutePath(const QString& path);

    // --- File manager, names and free paths ---

    // Reveals a file or folder in the desktop's file manager (GUI thread).
    static void ShowInFinder(const QString& path);
    static QString SanitizeFileName(const QString& name, const QString& fallback, int maxLength);
    static QString MakeUniqueFilePath(const QString& path);
};
