/*
 * Sorts paths into kinds by their extension, builds the file-dialog filters from the same lists,
 * and turns drops and text files into URLs or lines. The type tests go through HasExtensionIn and
 * most filters through Patterns, so an extension added to the video, image, audio or project list
 * reaches both. Type tests, filters and frame numbers work on the text of a path; only
 * CollectDroppedMediaUrls and ReadTextFileLines look at the file system.
 */
#include "app/FileHelpers.h"

#include "app/FileNameParts.h"
#include "app/Logger.h"
#include "app/UserFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

// File types, dialog filters, drops and text files. The lists are built
// before main() runs and never change; everything here is callable from any
// thread.

const QStringList FileHelpers::videoExtensions = {
    QStringLiteral("avi"),  QStringLiteral("f4v"),   QStringLiteral("flv"), QStringLiteral("m4v"),
    QStringLiteral("mkv"),  QStringLiteral("mov"),   QStringLiteral("mp4"), QStringLiteral("mpeg"),
    QStringLiteral("mpeg4"), QStringLiteral("mpg"),  QStringLiteral("mts"), QStringLiteral("mxf"),
    QStringLiteral("ts"),   QStringLiteral("webm"),  QStringLiteral("wmv")};
// Also decides which files have a frame number: GetImageFrameNumber answers -1 for an extension
// that is not listed here.
const QStringList FileHelpers::imageExtensions = {
    QStringLiteral("dpx"), QStringLiteral("exr"), QStringLiteral("jpeg"),
    QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("sgi"),
    QStringLiteral("tga"), QStringLiteral("tif"), QStringLiteral("tiff")};
const QStringList FileHelpers::audioExtensions = {
    QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("wav")};
// The entry is in imageExtensions as well, so an EXR file passes both IsImageFile and IsExrFile.
const QStringList FileHelpers::exrExtensions = {QStringLiteral("exr")};
// The order matters: the open filters print it unsorted and the save filters take first(), so an
// entry put in front changes what is offered for saving.
const QStringList FileHelpers::projectExtensions = {
    QStringLiteral("lmvs2"), QStringLiteral("lmvs"), QStringLiteral("lvtx"), QStringLiteral("bmk")};
// The image list without dpx, exr and sgi. It is kept apart, so an image type added above appears
// in GetImageFileFilter only when added here too.
const QStringList FileHelpers::qtImageExtensions = {
    QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("png"),
    QStringLiteral("tga"),  QStringLiteral("tif"), QStringLiteral("tiff")};

namespace {

bool HasExtensionIn(const QStringList& list, const QString& path)
{
    // Only the last extension counts: "a.mov.txt" is tested as "txt", and ".png" as "png". A name
    // without a dot has an empty suffix, which matches no entry.
    return list.contains(filenameparts::Suffix(path), Qt::CaseInsensitive);
}

// "*.a *.b ..." in list order, or sorted by code unit when asked.
QString Patterns(const QStringList& extensions, bool sorted = false)
{
    QStringList patterns;
    patterns.reserve(extensions.size());
    for (const QString& ext : extensions)
        patterns.append(QStringLiteral("*.") + ext);
    if (sorted)
        std::sort(patterns.begin(), patterns.end());
    return patterns.join(u' ');
}

QString AllMediaPatterns()
{
    // The lists are joined before sorting, so video and image patterns mix: *.avi *.dpx *.exr
    // *.f4v and so on.
    return Patterns(FileHelpers::videoExtensions + FileHelpers::imageExtensions, true);
}

} // namespace

// --- File types ---

bool FileHelpers::IsImageFile(const QString& path)
{
    return !path.isEmpty() && HasExtensionIn(imageExtensions, path);
}

bool FileHelpers::IsExrFile(const QString& path)
{
    return !path.isEmpty() && HasExtensionIn(exrExtensions, path);
}

bool FileHelpers::IsMediaFile(const QString& path)
{
    return HasExtensionIn(videoExtensions, path) || HasExtensionIn(imageExtensions, path)
        || HasExtensionIn(audioExtensions, path);
}

bool FileHelpers::IsProjectFile(const QString& path)
{
    return HasExtensionIn(projectExtensions, path);
}

int FileHelpers::GetImageFrameNumber(const QString& path)
{
    if (!HasExtensionIn(imageExtensions, path))
        return -1;
    const QStringView base = filenameparts::CompleteBaseName(path);
    // "shot_0042.exr" has the base "shot_0042" with four trailing digits, and "0042" gives 42. The
    // count accepts digits of any script but the parser only ASCII ones, so a run with another
    // script's digit gives 0, as does 99999999999, which exceeds 32 bits.
    return filenameparts::ParseFrameDigits(base.right(filenameparts::TrailingDigitCount(base))).value_or(0);
}

// --- File-dialog filters ---

QString FileHelpers::GetOpenProjectFileFilter()
{
    return QStringLiteral("Project Files (%1);;All Files (*.*)").arg(Patterns(projectExtensions));
}

QString FileHelpers::GetOpenProjectSelectedFilter()
{
    // A Qt file dialog preselects an entry by its exact text, so this must equal the first entry
    // of GetOpenProjectFileFilter.
    return QStringLiteral("Project Files (%1)").arg(Patterns(projectExtensions));
}

QString FileHelpers::GetSaveProjectFileFilter()
{
    return QStringLiteral("Project Files (*.%1);;All Files (*.*)").arg(projectExtensions.first());
}

QString FileHelpers::GetSaveProjectSelectedFilter()
{
    return QStringLiteral("Project Files (*.%1)").arg(projectExtensions.first());
}

QString FileHelpers::GetLogFileFilter()
{
    return QStringLiteral("Log Files (*.log);;All Files (*.*)");
}

QString FileHelpers::GetLogSelectedFilter()
{
    return QStringLiteral("Log Files (*.log)");
}

QString FileHelpers::GetMediaFileFilter()
{
    return QStringLiteral("All Media (%1);;Video Files (%2);;Image Files (%3);;Audio Files (%4);;All Files (*.*)")
        .arg(AllMediaPatterns(), Patterns(videoExtensions, true), Patterns(imageExtensions, true),
             Patterns(audioExtensions, true));
}

QString FileHelpers::GetMediaSelectedFilter()
{
    // Built from the same patterns in the same order as the first entry of GetMediaFileFilter; the
    // two texts must change together.
    return QStringLiteral("All Media (%1)").arg(AllMediaPatterns());
}

QString FileHelpers::GetImageFileFilter()
{
    return QStringLiteral("Image Files (%1);;All Files (*.*)").arg(Patterns(qtImageExtensions));
}

// --- Drops, URLs and text files ---

QList<QUrl> FileHelpers::CollectDroppedMediaUrls(const QList<QUrl>& urls, bool allowFolder,
                                                  bool projectTakesOver)
{
    QList<QUrl> result;
    // A folder counts only when it is the whole drop; among several URLs the isFile() test below
    // skips it.
    if (urls.size() == 1 && QFileInfo(urls.first().toLocalFile()).isDir()) {
        if (!allowFolder)
            return result;
        const QDir dir(urls.first().toLocalFile());
        const QString dirPath = dir.absolutePath();
        // Lists the folder itself, not its subfolders, by name without regard to case. A project
        // file found here is not collected, whatever projectTakesOver says.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            const QString path = dirPath + u'/' + name;
            if (IsMediaFile(path))
                result.append(QUrl::fromLocalFile(path));
        }
        return result;
    }
    for (const QUrl& url : urls) {
        const QString path = url.toLocalFile();
        // toLocalFile() is empty for a URL that names no local file, so web links drop out here
        // along with folders and missing files.
        if (path.isEmpty() || !QFileInfo(path).isFile())
            continue;
        if (IsMediaFile(path)) {
            result.append(url);
        } else if (projectTakesOver && IsProjectFile(path)) {
            // Dropping a.mov, p.lmvs and b.mov gives p.lmvs alone; without projectTakesOver it
            // gives a.mov and b.mov.
            return {url};
        }
    }
    return result;
}

QStringList FileHelpers::UrlsToLocalFiles(const QList<QUrl>& urls)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        // Other URLs are left out, so the result can be shorter than the input and its indices
        // need not match. Whether the file exists is not checked.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

QStringList FileHelpers::ReadTextFileLines(const QString& path)
{
    QStringList lines;
    QByteArray bytes;
    QString why;
    // An unreadable file and one with only blank lines both give an empty list; the log entry is
    // what tells them apart.
    if (!UserFile::Read(path, UserFile::Kind::PathList, bytes, &why)) {
        Logger::Error(QStringLiteral("Failed to read the file %1: %2").arg(path, why));
        return lines;
    }
    QTextStream stream(bytes);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    while (stream.readLineInto(&line)) {
        // Trimming comes before the empty test, so a line of blanks is skipped too.
        line = line.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}
